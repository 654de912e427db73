#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TDataModuleQuillet3;
class TFormQuillet3;

// The program's hidden main form: it owns the main window and the tray icon, answers show
// requests and ends the program. It never shows itself.
class TFormController : public QWidget
{
    Q_OBJECT

public:
    explicit TFormController(TDataModuleQuillet3 *store, QWidget *parent = nullptr);
    ~TFormController() override;

    TFormQuillet3 *MainForm() const { return m_main; }
    QSystemTrayIcon *TrayIcon1() const { return m_tray; }

    // Shows the main window (the tray's left click, "開く", a second start of the program).
    void ShowRequest();
    // "終了": close mode, then the close query saves data and settings and the program ends.
    void TerminateExecute();
    // The close query: refuses outside close mode; in close mode saves the data, then the settings.
    // False keeps the program running (the user chose not to end after a failed save).
    bool CloseQuery();
    bool CloseMode() const { return rCloseMode; }

    void FormCreate();

private:
    void createTray();

    TDataModuleQuillet3 *m_store;
    TFormQuillet3 *m_main = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    bool rCloseMode = false;
};
