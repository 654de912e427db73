#include "DialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>

namespace {

QRect screenRectFor(const QWidget *owner)
{
    QScreen *screen = owner ? owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// The owner's outer rectangle on the screen; a form docked into another window has none of its
// own, so its place inside that window counts.
QRect ownerRectFor(const QWidget *owner)
{
    if (owner->isWindow())
        return owner->frameGeometry();
    return QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
}

// Where a box of this size goes; nullopt leaves it to the window system.
std::optional<QPoint> placementFor(TDlgPosition position, const QWidget *owner, const QSize &size)
{
    QRect area;
    if (position == poOwnerFormCenter && owner)
        area = ownerRectFor(owner);
    else if (position == poOwnerFormCenter || position == poScreenCenter)
        area = screenRectFor(owner);
    else
        return std::nullopt;
    // Integer division truncates toward zero, as the placement rule asks, also when the box is
    // larger than the window it is centred over.
    return QPoint(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

// A message box that takes its place once its size is settled: QMessageBox fixes its size only
// when it is shown, and before the window appears on the screen.
class PlacedMessageBox : public QMessageBox
{
public:
    PlacedMessageBox(QWidget *owner, TDlgPosition position)
        : QMessageBox(owner)
        , m_owner(owner)
        , m_position(position)
    {
    }

    QRect placedGeometry() const { return m_geometry; }

protected:
    // Both rectangles are outer ones, frames included.
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        const QSize outer = outerSize();
        if (const std::optional<QPoint> at = placementFor(m_position, m_owner, outer))
            move(*at);
        m_geometry = QRect(frameGeometry().topLeft(), outer);
    }

private:
    // Many window systems tell a window's frame only once it is on the screen; until then the
    // owner's frame is the best guess, the same decoration drawn by the same window manager.
    QSize outerSize() const
    {
        QSize frame = frameGeometry().size() - size();
        if (frame.isNull() && m_owner)
            frame = m_owner->window()->frameGeometry().size() - m_owner->window()->size();
        return size() + frame;
    }

    QWidget *m_owner;
    TDlgPosition m_position;
    QRect m_geometry;
};

QMessageBox::Icon iconFor(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonInfo
{
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    const char16_t *caption;
    TModalResult result;
};

constexpr ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, u"はい", mrYes},
    {mbNo, QMessageBox::No, u"いいえ", mrNo},
    {mbOK, QMessageBox::Ok, u"OK", mrOk},
    {mbCancel, QMessageBox::Cancel, u"キャンセル", mrCancel},
};

// The answer of a box closed without a choice, and of a scripted box nobody answered.
TModalResult cautiousAnswer(TMsgDlgButtons buttons)
{
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbOK)
        return mrOk;
    return mrYes;
}

PlacedMessageBox *buildBox(
    QWidget *owner, const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons, TDlgPosition position)
{
    auto *box = new PlacedMessageBox(owner, position);
    box->setWindowTitle(ApplicationTitle());
    box->setIcon(iconFor(kind));
    box->setTextFormat(Qt::PlainText); // texts carry file names and user data, never markup
    box->setText(text);
    QMessageBox::StandardButtons standard;
    for (const ButtonInfo &info : kButtons) {
        if (buttons & info.button)
            standard |= info.standard;
    }
    box->setStandardButtons(standard);
    for (const ButtonInfo &info : kButtons) {
        if (QAbstractButton *button = box->button(info.standard))
            button->setText(QString::fromUtf16(info.caption));
    }
    // The first positive button is the default one, the cautious answer the one Escape gives.
    for (const ButtonInfo &info : kButtons) {
        if ((buttons & info.button) && (info.result == mrYes || info.result == mrOk)) {
            box->setDefaultButton(info.standard);
            break;
        }
    }
    for (const ButtonInfo &info : kButtons) {
        if (info.result == cautiousAnswer(buttons) && (buttons & info.button))
            box->setEscapeButton(info.standard);
    }
    return box;
}

TModalResult resultOf(int standardButton, TMsgDlgButtons buttons)
{
    for (const ButtonInfo &info : kButtons) {
        if (standardButton == info.standard && (buttons & info.button))
            return info.result;
    }
    return cautiousAnswer(buttons);
}

} // namespace

QString ApplicationTitle()
{
    return QCoreApplication::applicationName();
}

// ---------------------------------------------------------------- scripting

DialogService &DialogService::script()
{
    static DialogService service;
    return service;
}

void DialogService::clear()
{
    m_answers.clear();
    m_fileNames.clear();
    m_colors.clear();
    m_dialogs.clear();
    m_fileDialogs.clear();
    m_colorRequests.clear();
    m_beeps = 0;
}

TModalResult DialogService::nextAnswer(TMsgDlgButtons buttons)
{
    return m_answers.isEmpty() ? cautiousAnswer(buttons) : m_answers.takeFirst();
}

QString DialogService::nextFileName()
{
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

std::optional<QColor> DialogService::nextColor()
{
    return m_colors.isEmpty() ? std::nullopt : m_colors.takeFirst();
}

// ---------------------------------------------------------------- message boxes

TModalResult MessageDlg(
    QWidget *owner, const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons, TDlgPosition position)
{
    DialogService &service = DialogService::script();
    // The owner may go away while the box is up (and take its child with it).
    QPointer<PlacedMessageBox> box = buildBox(owner, text, kind, buttons, position);
    ShownDialog shown {kind, text, ApplicationTitle(), buttons, position, {}, mrNone};
    if (service.isScripted()) {
        // Lay the box out exactly as it would appear, without a window on the screen or a modal state.
        box->setAttribute(Qt::WA_DontShowOnScreen);
        box->setWindowModality(Qt::NonModal);
        box->show();
        shown.geometry = box->placedGeometry();
        box->hide();
        shown.result = service.nextAnswer(buttons);
    } else {
        const int pressed = box->exec();
        shown.result = box ? resultOf(pressed, buttons) : cautiousAnswer(buttons);
        if (box)
            shown.geometry = box->placedGeometry();
    }
    delete box.data();
    if (service.isScripted())
        service.record(shown);
    return shown.result;
}

TModalResult MessageDlgOnForm(QWidget *window, const QString &text, TMsgDlgType kind, TDlgPosition position)
{
    const TMsgDlgButtons buttons = kind == mtConfirmation ? (mbYes | mbNo) : TMsgDlgButtons(mbOK);
    return MessageDlg(window, text, kind, buttons, position);
}

void ShowMessage(const QString &text)
{
    MessageDlg(nullptr, text, mtCustom, mbOK, poScreenCenter);
}

void MessageBeep()
{
    DialogService &service = DialogService::script();
    service.recordBeep();
    if (!service.isScripted())
        QApplication::beep();
}

// ---------------------------------------------------------------- file and colour dialogs

namespace {

QString promptForFileName(bool save, QWidget *parent, const QString &title, const QString &folder,
    const QString &fileName, const QStringList &filters, int *filterIndex, const QString &defaultSuffix,
    bool askBeforeReplacing)
{
    DialogService &service = DialogService::script();
    const int index = filterIndex ? *filterIndex : 1;
    if (service.isScripted()) {
        service.record(
            ShownFileDialog {save, title, folder, fileName, filters, index, defaultSuffix, askBeforeReplacing});
        return service.nextFileName();
    }

    // Qt's own dialog: it works the same on every desktop and offscreen.
    QFileDialog dialog(parent, title, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askBeforeReplacing);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const QString selected = filters.value(qBound(1, index, int(filters.size())) - 1);
        dialog.selectNameFilter(selected);
        if (save) {
            // A bare name takes the extension of the filter that is selected, as desktop save
            // dialogs do; the default suffix serves filters of no single extension ("*.*").
            const auto follow = [&dialog, defaultSuffix](const QString &filter) {
                const QString suffix = SingleSuffixOfFilter(filter);
                dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
            };
            follow(selected);
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
        }
    }
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (filterIndex && !filters.isEmpty())
        *filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString SingleSuffixOfFilter(const QString &filter)
{
    // "Text (*.txt)" names its patterns in brackets; "*.csv" is a pattern itself.
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && filter.endsWith(QLatin1Char(')')))
        patterns = filter.mid(open + 1, filter.size() - open - 2);
    const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression single(QStringLiteral("^\\*\\.([^*?\\[\\].]+)$"));
    const QRegularExpressionMatch match = list.size() == 1 ? single.match(list.first()) : QRegularExpressionMatch();
    return match.hasMatch() ? match.captured(1) : QString();
}

QString PromptForSaveFileName(QWidget *parent, const QString &title, const QString &folder, const QString &fileName,
    const QStringList &filters, int *filterIndex, const QString &defaultSuffix, bool askBeforeReplacing)
{
    return promptForFileName(
        true, parent, title, folder, fileName, filters, filterIndex, defaultSuffix, askBeforeReplacing);
}

QString PromptForOpenFileName(QWidget *parent, const QString &title, const QString &folder, const QString &fileName,
    const QStringList &filters, int *filterIndex)
{
    return promptForFileName(false, parent, title, folder, fileName, filters, filterIndex, {}, true);
}

bool PickColor(QWidget *parent, QColor &color)
{
    DialogService &service = DialogService::script();
    std::optional<QColor> picked;
    if (service.isScripted()) {
        service.recordColorRequest(color);
        picked = service.nextColor();
    } else {
        const QColor chosen = QColorDialog::getColor(color, parent, QString(), QColorDialog::DontUseNativeDialog);
        if (chosen.isValid())
            picked = chosen;
    }
    if (!picked || !picked->isValid())
        return false;
    color = *picked;
    return true;
}
