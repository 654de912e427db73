#pragma once

#include "ProgramContext.h"

#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class LogindSleepWatcher;
class SealedDataLock;
class SessionLockWatcher;
class TDataModuleQuillet3;
class TFormQuillet3;
class TerminationSignals;
class TaskbarEntry;

// The program's hidden main form. It owns the main window and the tray icon with its menu, keeps
// the lock (the startup password), answers show requests and decides when the program may end:
// only in close mode ("終了", the end of the session, SIGTERM or SIGHUP), and then only after the
// data and the settings were saved. It never shows itself.
//
// The main window reaches back through its signals: lockRequested ("閉じてロック") runs Lock, and
// aboutRequested ("ﾌﾟﾛｸﾞﾗﾑ情報") opens the about box. The main window's library therefore needs
// nothing of this one.
class TFormController : public QWidget
{
    Q_OBJECT

public:
    explicit TFormController(TDataModuleQuillet3 *store, QWidget *parent = nullptr);
    ~TFormController() override;

    TFormQuillet3 *MainForm() const { return m_main; }

    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenuTray = nullptr;
    QAction *PopupMenuTrayTitle = nullptr;
    QAction *N5 = nullptr;
    QAction *PopupMenuTrayTerminate = nullptr;
    QAction *ActionAbout = nullptr;
    QAction *ActionShowApp = nullptr;
    QAction *ActionTerminate = nullptr;

    bool Validated() const { return fValidated; }
    bool CloseMode() const { return rCloseMode; }
    // True once the close query let the program end (see ended()).
    bool Closed() const { return m_closed; }

    // --- handlers
    void FormCreate();
    // The show request: the prompt first when locked, then the main window.
    void ActionShowAppExecute();
    void ActionAboutExecute();
    void ActionTerminateExecute();
    void TrayIcon1MouseUp(QSystemTrayIcon::ActivationReason reason);
    void ApplicationEvents1Activate();
    // Allowed only in close mode; then saves the data, then the settings. False keeps the program
    // running (also when the user chose not to end after the data could not be saved).
    bool FormCloseQuery();
    // "閉じてロック": locked when a startup password is set, else says that none is. With sealed
    // data files the data is saved and dropped (SealedDataLock).
    void Lock();
    // The session manager asks to end the session: close mode, then the close query; its answer is
    // the program's. The session manager ends the program afterwards (SIGTERM or its quit request).
    bool QueryEndSession();
    // logind's PrepareForSleep: true before the machine sleeps, false after it resumed.
    void PrepareForSleep(bool _start);
    // The desktop session was locked (logind's Lock, a screen saver became active): with a startup
    // password set, the program locks as after a resume; without one nothing happens. Nothing is
    // saved, unless the data files are sealed: then the data is saved and dropped as by Lock.
    void SessionLocked();

    // Whether the desktop has a tray: as the program context says, else as the desktop says.
    static bool TrayAvailable();

signals:
    // The close query let the program end: the program entry leaves its event loop (and any modal
    // loop running inside it).
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // While the data loads off the GUI thread, what acts on the data or the windows (the show
    // request of a second start, the tray, a lock, sleep, the end of the program) waits for its
    // end: true when the action was put off to run again then.
    bool afterLoad(std::function<void()> again);
    void createActions();
    void createTray();
    void connectSystemEvents();
    void applyTrayMode();
    void showAbout();

    // The run's windows that exist once, and the desktop facts a host gave (ProgramContext.h).
    ProgramContext m_context;
    TDataModuleQuillet3 *m_store;
    TFormQuillet3 *m_main = nullptr;
    QAction *m_windowMenuTerminate = nullptr;
    TerminationSignals *m_signals = nullptr;
    LogindSleepWatcher *m_sleep = nullptr;
    TaskbarEntry *m_taskbarEntry = nullptr;
    SessionLockWatcher *m_sessionLock = nullptr;
    SealedDataLock *m_dataLock = nullptr;
    bool fValidated = false;
    bool rCloseMode = false;
    bool m_closed = false;
    bool m_inCloseQuery = false;
    bool m_restoreQueued = false;
    bool m_privateBus = false;
};
