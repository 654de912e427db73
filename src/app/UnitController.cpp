#include "UnitController.h"

#include "DialogService.h"
#include "FocusReturn.h"
#include "GuardedConnect.h"
#include "InstanceGuard.h"
#include "LogindSleepWatcher.h"
#include "QuilletApplication.h"
#include "QuilletIcon.h"
#include "SealedDataLock.h"
#include "SessionLockWatcher.h"
#include "StdSysCtl.h"
#include "TaskbarEntry.h"
#include "TerminationSignals.h"
#include "TrayUnderModal.h"
#include "UnitAboutSimple.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"
#include "UnitValidateWakeup.h"
#include "WorkOffThread.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

namespace {

const QString kOverrideBusName = QStringLiteral("quillet-override-bus");

} // namespace

TFormController::TFormController(TDataModuleQuillet3 *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("FormController"));
    setWindowTitle(QStringLiteral("ｺﾝﾄﾛｰﾗ"));
    setWindowFlag(Qt::FramelessWindowHint);
    FormCreate();
}

TFormController::~TFormController()
{
    qApp->removeEventFilter(this);
    delete m_sleep;
    delete m_sessionLock;
    delete m_dataLock;
    m_store->sealing().clear();
    if (m_privateBus)
        QDBusConnection::disconnectFromBus(kOverrideBusName);
    // The windows go while the context that knows them still stands: the main window tells the
    // list-items window that it closes, and finds it there.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        windows.append(window);
    for (const QPointer<QWidget> &window : std::as_const(windows))
        delete window.data();
    m_main = nullptr;
}

bool TFormController::TrayAvailable()
{
    return ProgramContext::current().trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

// ---------------------------------------------------------------- creation

void TFormController::FormCreate()
{
    rCloseMode = false;
    createActions();
    createTray();
    // Window managers may leave the keyboard nowhere when a box or window of ours closes.
    new FocusReturn(this);
    PopupMenuTrayTitle->setText(QCoreApplication::applicationName());

    m_main = TFormQuillet3::Startup(this, m_store);
    m_dataLock = new SealedDataLock(m_store, m_main);
    connect(m_main, &TFormQuillet3::lockRequested, this, guarded(this, &TFormController::Lock));
    connect(m_main, &TFormQuillet3::aboutRequested, this, guarded(this, &TFormController::showAbout));
    m_main->installEventFilter(this);
    m_taskbarEntry = new TaskbarEntry(m_main);
    // Without a tray the window menu is the only place left to end the program from.
    m_main->PopupMenuWindow->addSeparator()->setObjectName(QStringLiteral("PopupMenuTerminateSeparator"));
    m_windowMenuTerminate = m_main->PopupMenuWindow->addAction(QStringLiteral("終了"));
    m_windowMenuTerminate->setObjectName(QStringLiteral("PopupMenuTerminate"));
    connect(m_windowMenuTerminate, &QAction::triggered, this, guarded(this, &TFormController::ActionTerminateExecute));
    applyTrayMode();
    connectSystemEvents();

    fValidated = !m_dataLock->passwordSet();
    ActionShowAppExecute();
}

void TFormController::createActions()
{
    const auto action = [this](const char *name, const QString &caption, void (TFormController::*handler)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    ActionAbout = action("ActionAbout", QStringLiteral("ﾌﾟﾛｸﾞﾗﾑ情報"), &TFormController::ActionAboutExecute);
    ActionShowApp = action("ActionShowApp", QStringLiteral("開く"), &TFormController::ActionShowAppExecute);
    ActionTerminate = action("ActionTerminate", QStringLiteral("終了"), &TFormController::ActionTerminateExecute);
}

void TFormController::createTray()
{
    // The program's own icon, for the tray and every window that has none of its own.
    QApplication::setWindowIcon(QuilletIcon());
    TrayIcon1 = new QSystemTrayIcon(QApplication::windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QCoreApplication::applicationName());

    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    const auto item = [this](const char *name, QAction *action) {
        QAction *entry = PopupMenuTray->addAction(action->text());
        entry->setObjectName(QString::fromLatin1(name));
        connect(entry, &QAction::triggered, action, &QAction::trigger);
        return entry;
    };
    PopupMenuTrayTitle = item("PopupMenuTrayTitle", ActionAbout);
    PopupMenuTray->addSeparator();
    N5 = item("N5", ActionShowApp);
    PopupMenuTrayTerminate = item("PopupMenuTrayTerminate", ActionTerminate);
    // The right button opens it by itself; the middle button through TrayIcon1MouseUp.
    TrayIcon1->setContextMenu(PopupMenuTray);
    // Queued: a prompt opened from here must not run inside the tray icon's own mouse handling.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, guarded(this, &TFormController::TrayIcon1MouseUp), Qt::QueuedConnection);
    // A modal window of the program would otherwise leave the icon deaf.
    new TrayUnderModal(this);
    TrayIcon1->show();
}

void TFormController::connectSystemEvents()
{
    if (InstanceGuard *guard = CurrentInstanceGuard())
        connect(
            guard, &InstanceGuard::showRequested, this, guarded(this, &TFormController::ActionShowAppExecute), Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, guarded([this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEvents1Activate();
    }));
#ifndef QT_NO_SESSIONMANAGER
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        guarded([this](QSessionManager &manager) {
            if (!QueryEndSession())
                manager.cancel(); // the user chose to keep the unsaved data open
        }),
        Qt::DirectConnection);
#endif
    // The session manager's last word is a quit request; it must pass the close query too.
    qApp->installEventFilter(this);
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::received, this, guarded(this, &TFormController::ActionTerminateExecute));
    const std::optional<QString> &bus = m_context.busAddress;
    m_privateBus = bus.has_value();
    const QDBusConnection privateBus
        = m_privateBus ? QDBusConnection::connectToBus(*bus, kOverrideBusName) : QDBusConnection(QString());
    m_sleep = m_privateBus ? new LogindSleepWatcher(privateBus, this) : new LogindSleepWatcher(this);
    connect(m_sleep, &LogindSleepWatcher::prepareForSleep, this, guarded(this, &TFormController::PrepareForSleep));
    m_sessionLock = m_privateBus ? new SessionLockWatcher(privateBus, privateBus, this) : new SessionLockWatcher(this);
    connect(m_sessionLock, &SessionLockWatcher::sessionLocked, this, guarded(this, &TFormController::SessionLocked));
}

void TFormController::applyTrayMode()
{
    const bool tray = TrayAvailable();
    m_main->SetHideMinimizes(!tray);
    // With a tray the window is reached from there; without one the task bar is its way back.
    m_taskbarEntry->setShown(!tray);
    m_windowMenuTerminate->setVisible(!tray);
    if (auto *separator = m_main->PopupMenuWindow->findChild<QAction *>(QStringLiteral("PopupMenuTerminateSeparator")))
        separator->setVisible(!tray);
}

// ---------------------------------------------------------------- show request, tray, about

void TFormController::ActionShowAppExecute()
{
    if (afterLoad([this] { ActionShowAppExecute(); }))
        return;
    if (!m_main || !m_main->pQuillet3Initialized)
        return;
    applyTrayMode();
    if (!fValidated) {
        TFormValidateWakeup::Opener opener;
        if (m_dataLock->sealedOnDisk())
            opener = [this](const QString &password) { m_dataLock->open(password); };
        fValidated = TFormValidateWakeup::Execute(this, m_store, std::move(opener));
    }
    if (fValidated) {
        m_main->ActionShow->trigger();
        return;
    }
    MessageBeep();
    // Without a tray a hidden window could never be asked for again: leave it in the task bar.
    if (m_main->HideMinimizes() && m_main->isHidden())
        m_main->showMinimized();
}

void TFormController::TrayIcon1MouseUp(QSystemTrayIcon::ActivationReason reason)
{
    if (afterLoad([this, reason] { TrayIcon1MouseUp(reason); }))
        return;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        ActionShowAppExecute();
        break;
    case QSystemTrayIcon::MiddleClick:
        PopupMenuTray->popup(QCursor::pos());
        break;
    default:
        // Context: the menu has opened by itself. DoubleClick: its first click was a Trigger already.
        break;
    }
}

void TFormController::ActionAboutExecute()
{
    if (fValidated) {
        m_main->ActionAbout->trigger();
        return;
    }
    MessageBeep();
    if (QWidget *active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
}

void TFormController::showAbout()
{
    try {
        TFormAboutSimple::Execute(QCoreApplication::instance(), m_main);
    } catch (...) {
        QuilletApplication::HandleException();
    }
}

void TFormController::ApplicationEvents1Activate()
{
    // The program becomes active only through one of its own windows here (a second start comes
    // through the instance guard instead), so activation refreshes the clipboard panel and
    // leaves showing to the show request.
    if (m_main)
        m_main->RecoverClipboadMsg();
}

// ---------------------------------------------------------------- lock and system events

bool TFormController::afterLoad(std::function<void()> again)
{
    if (!WorkOffThread::busy())
        return false;
    WorkOffThread::whenIdle([self = QPointer<TFormController>(this), again = std::move(again)] {
        if (self)
            again();
    });
    return true;
}

void TFormController::Lock()
{
    if (afterLoad([this] { Lock(); }))
        return;
    fValidated = !m_dataLock->passwordSet();
    if (fValidated) {
        MessageBeep();
        ShowMessage(QStringLiteral("起動パスワードが設定されていません。"));
        return;
    }
    // The data of sealed files goes with the lock; a save that failed keeps it for the next lock.
    m_dataLock->lock();
}

void TFormController::PrepareForSleep(bool _start)
{
    if (afterLoad([this, _start] { PrepareForSleep(_start); }))
        return;
    if (m_main)
        m_main->ActionHide->trigger();
    if (!_start) {
        fValidated = !m_dataLock->passwordSet();
        if (!fValidated)
            m_dataLock->lock();
    }
}

void TFormController::SessionLocked()
{
    if (afterLoad([this] { SessionLocked(); }))
        return;
    if (!m_dataLock->passwordSet())
        return;
    m_dataLock->lock();
    if (m_main && m_main->isVisible())
        m_main->ActionHide->trigger();
    fValidated = false;
}

bool TFormController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        ActionTerminateExecute();
        return true;
    }
    if (watched == m_main && event->type() == QEvent::WindowStateChange && !fValidated && m_main->HideMinimizes()
        && !m_main->isMinimized() && m_main->isVisible() && !m_restoreQueued) {
        // Restored from the task bar while locked: back down, and the password first.
        m_restoreQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_restoreQueued = false;
            if (fValidated)
                return;
            m_main->showMinimized();
            ActionShowAppExecute();
        });
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- ending

void TFormController::ActionTerminateExecute()
{
    if (afterLoad([this] { ActionTerminateExecute(); }))
        return;
    if (m_closed || m_inCloseQuery)
        return;
    rCloseMode = true;
    if (!close())
        return;
    m_closed = true;
    // The start-up prompt runs before anyone could connect to ended().
    if (TFormValidateWakeup *prompt = TFormValidateWakeup::Instance(); prompt && prompt->isVisible())
        prompt->reject();
    emit ended();
}

bool TFormController::QueryEndSession()
{
    if (m_closed)
        return true;
    rCloseMode = true;
    return FormCloseQuery();
}

void TFormController::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TFormController::FormCloseQuery()
{
    if (!rCloseMode || m_inCloseQuery || !m_main)
        return false;
    m_inCloseQuery = true;
    m_main->ActionCheckpoint->trigger();
    if (!m_main->LastCheckpointSucceeded()
        && MessageDlgOnForm(m_main, QStringLiteral("データを保存できませんでした。保存せずに終了しますか？"),
               mtConfirmation, poScreenCenter)
            != mrYes) {
        // The user keeps the program, and with it the unsaved data.
        rCloseMode = false;
        m_inCloseQuery = false;
        return false;
    }
    m_main->ActionSaveBaseSettings->trigger();
    m_inCloseQuery = false;
    return true;
}
