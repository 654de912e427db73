#pragma once

#include <QColor>
#include <QFlags>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The look of a message box. mtCustom is the plain box: no icon.
enum TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom,
};

enum TModalResult
{
    mrNone,
    mrOk,
    mrCancel,
    mrYes,
    mrNo,
};

enum TDlgPosition
{
    poOwnerFormCenter, // centred over the owner window
    poScreenCenter,
    poDefault, // wherever the window system puts a dialog of that owner
};

enum TMsgDlgBtn
{
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The application title every plain box carries.
QString ApplicationTitle();

// A standard modal message box: a confirmation has Yes and No, any other kind one OK button.
// Centred over the owner, the box's left is the window's left + (window width - box width) / 2,
// its top likewise, both divisions truncating toward zero. Returns mrYes, mrNo or mrOk.
TModalResult MessageDlgOnForm(QWidget *window, const QString &text, TMsgDlgType kind, TDlgPosition position);

// The same box with the buttons chosen by the caller (for example OK and Cancel).
TModalResult MessageDlg(QWidget *owner, const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons,
    TDlgPosition position = poScreenCenter);

// The plain message box: text, one OK button, no icon, the application title, centred on the screen.
void ShowMessage(const QString &text);

void MessageBeep();

// The extension a save dialog gives a bare name under this filter: "csv" for "*.csv" or
// "CSV (*.csv)"; empty for a filter of several patterns or a wildcard extension ("*.*").
QString SingleSuffixOfFilter(const QString &filter);

// File prompts. filters are name filters ("*.csv", "Text (*.txt)"); *filterIndex is 1-based on the
// way in and on the way out. An empty result means the user cancelled. A save dialog asks before
// it lets an existing file be chosen, unless told not to.
QString PromptForSaveFileName(QWidget *parent, const QString &title, const QString &folder, const QString &fileName,
    const QStringList &filters, int *filterIndex, const QString &defaultSuffix = {}, bool askBeforeReplacing = true);
QString PromptForOpenFileName(QWidget *parent, const QString &title, const QString &folder, const QString &fileName,
    const QStringList &filters, int *filterIndex);

// The colour dialog, preset to color; true and color set when the user confirmed.
bool PickColor(QWidget *parent, QColor &color);

// A message box as it was shown (or, scripted, as it would have been shown).
struct ShownDialog
{
    TMsgDlgType kind = mtCustom;
    QString text;
    QString title;
    TMsgDlgButtons buttons;
    TDlgPosition position = poDefault;
    QRect geometry; // where the box is placed: top-left of its frame and its size
    TModalResult result = mrNone;
};

struct ShownFileDialog
{
    bool save = false;
    QString title;
    QString folder;
    QString fileName;
    QStringList filters;
    int filterIndex = 1;
    QString defaultSuffix;
    bool askBeforeReplacing = true; // a save dialog asks before a chosen file is replaced
};

// Every dialog of the program goes through here, so that tests can answer them: scripted, no box
// is shown, the answer comes from the queue (or the cautious default) and every call is recorded
// (only then: a running program keeps no history of its boxes).
// Without queued answers a confirmation says No (or Cancel), any other box OK, a file prompt is
// cancelled and a colour pick too.
class DialogService
{
public:
    static DialogService &script();

    void setScripted(bool scripted) { m_scripted = scripted; }
    bool isScripted() const { return m_scripted; }

    void queueAnswer(TModalResult answer) { m_answers.append(answer); }
    void queueFileName(const QString &fileName) { m_fileNames.append(fileName); }
    void queueColor(std::optional<QColor> color) { m_colors.append(color); }

    const QList<ShownDialog> &dialogs() const { return m_dialogs; }
    const QList<ShownFileDialog> &fileDialogs() const { return m_fileDialogs; }
    const QList<QColor> &colorRequests() const { return m_colorRequests; }
    int beepCount() const { return m_beeps; }

    // Forgets the records and whatever is still queued.
    void clear();

    // Used by the functions above.
    TModalResult nextAnswer(TMsgDlgButtons buttons);
    QString nextFileName();
    std::optional<QColor> nextColor();
    void record(const ShownDialog &dialog) { m_dialogs.append(dialog); }
    void record(const ShownFileDialog &dialog) { m_fileDialogs.append(dialog); }
    void recordColorRequest(const QColor &initial) { m_colorRequests.append(initial); }
    void recordBeep() { ++m_beeps; }

private:
    DialogService() = default;

    bool m_scripted = false;
    QList<TModalResult> m_answers;
    QStringList m_fileNames;
    QList<std::optional<QColor>> m_colors;
    QList<ShownDialog> m_dialogs;
    QList<ShownFileDialog> m_fileDialogs;
    QList<QColor> m_colorRequests;
    int m_beeps = 0;
};
