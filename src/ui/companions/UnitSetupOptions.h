#pragma once

#include "DialogService.h"
#include "QuilletSettings.h"
#include "TableFiles.h"
#include "UnitQuillet3Status.h"

#include <QDialog>
#include <QGroupBox>
#include <QPointer>
#include <array>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TDataModuleQuillet3;

// A framed group of radio buttons with one item index, as the options dialog uses them.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent);

    int ItemIndex() const;
    void SetItemIndex(int index); // outside the items: the last item

    QList<QAbstractButton *> Buttons() const;

signals:
    // The user chose an item (not sent for SetItemIndex).
    void itemClicked(int index);

private:
    QButtonGroup *m_group;
};

// What the options dialog needs of the window that opens it: the window to sit over, the settings
// it shows and changes, the store that keeps the startup password, and for the sealing of the data
// files the files in use, a save of the current data before they are written again, and whether
// this run may write them at all.
class IOptionsHost
{
public:
    virtual ~IOptionsHost() = default;

    virtual QWidget *HostWindow() = 0;
    virtual QuilletSettings &Settings() = 0;
    virtual TDataModuleQuillet3 *Store() const = 0;
    virtual TableFiles Files() const = 0;
    // Saves the current data; false when saving failed or was refused (the host has said why).
    virtual bool SaveFirst() = 0;
    // Why this run writes no data file (one that could not be read); empty when it may.
    virtual const QString &SaveBlockedReason() const = 0;
};

// The options dialog: URL button, what is copied after a site was opened, the tree's background,
// the start-up state, the eight list-item statuses and the startup password. Made anew for every
// opening; only a successful save hands its values to the host's settings, the status table and the
// store (the tree colour excepted: it is worked on in place).
class TFormSetupOptions : public QDialog
{
    Q_OBJECT

public:
    // Opens the dialog modally over the host's window; mrOk after a successful save, mrCancel otherwise.
    static TModalResult Execute(IOptionsHost *_Owner);
    // The dialog while Execute shows it; nullptr outside.
    static TFormSetupOptions *Instance();

    explicit TFormSetupOptions(IOptionsHost *_Owner);
    ~TFormSetupOptions() override;

    // Radio item of a tree colour: 0 the work-area colour, 1 the window colour, 2 any other colour.
    static int ColorToIndex(TColorValue color);

    TModalResult ModalResult() const { return m_modalResult; }
    TColorValue StatColor(int status) const { return rStatColor[static_cast<size_t>(status)]; }

    QTabWidget *PageControl1 = nullptr;
    QCheckBox *cbURLOpenMode = nullptr;
    TRadioGroup *rgCopyAction = nullptr;
    TRadioGroup *rgTreePnlColorID = nullptr;
    QFrame *PanelBKColor = nullptr;
    QCheckBox *dbStartAtHome = nullptr;
    QCheckBox *cbStartAsIcon = nullptr;
    QCheckBox *cbClearClipboard = nullptr;        // UnitSetupOptionsClipboard.cpp
    QSpinBox *seClearClipboardSeconds = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    TRadioGroup *rgWUPass = nullptr;
    QLineEdit *edWakeupPass = nullptr;
    QLineEdit *edWakeupPassConf = nullptr;
    // "データファイルを暗号化する": only while a startup password is set or being set.
    QCheckBox *cbSealDataFiles = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnSave = nullptr;

    // --- handlers
    void FormCreate();
    void FormActivate();
    void rgTreePnlColorIDExit();
    void PanelBKColorClick();
    void rgWUPassClick();
    void updateSealingEnabled();
    bool StringGrid1SelectCell(int ACol, int ARow) const;
    void StringGrid1MouseUp(Qt::MouseButton Button, const QPoint &pos);
    void StringGrid1DrawCell(int ACol, int ARow, const QRect &Rect, QPainter *Canvas) const;
    void BtnSaveClick();
    void ActionSaveSettingsExecute();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createGeneralTab();
    QWidget *createListTab();
    QWidget *createPasswordTab();
    QWidget *createClipboardGroup(QWidget *page);
    void fillClipboardOptions();
    void applyClipboardOptions();
    void paintPanel(TColorValue color);
    void commitGridEditor();
    void applyStartupPassword(int passwordMode, bool sealingWanted);
    bool startupPasswordSet() const;

    IOptionsHost *m_owner;
    std::array<TColorValue, StatusSlotCount> rStatColor {};
    TColorValue m_panelColor = clWindow;
    TModalResult m_modalResult = mrNone;
    QMetaObject::Connection m_focusWatch;
};
