#include "UnitController.h"

#include "DialogService.h"
#include "StdSysCtl.h"
#include "InstanceGuard.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

TFormController::TFormController(TDataModuleQuillet3 *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("FormController"));
    FormCreate();
}

TFormController::~TFormController() = default;

void TFormController::FormCreate()
{
    m_main = TFormQuillet3::Startup(this, m_store);
    createTray();
    if (InstanceGuard *guard = CurrentInstanceGuard())
        connect(guard, &InstanceGuard::showRequested, this, &TFormController::ShowRequest);
    // Without a tray the window's close box is the only way out: it ends the program, saving.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        connect(m_main->ActionHide, &QAction::triggered, this, [this] {
            if (!QSystemTrayIcon::isSystemTrayAvailable())
                TerminateExecute();
        });
    ShowRequest();
}

void TFormController::createTray()
{
    m_tray = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_DriveFDIcon), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon1"));
    m_tray->setToolTip(QApplication::applicationName());
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenuTray"));
    m_trayMenu->addAction(QApplication::applicationName())->setEnabled(false);
    m_trayMenu->addSeparator();
    QAction *open = m_trayMenu->addAction(QStringLiteral("開く"));
    open->setObjectName(QStringLiteral("TrayOpen"));
    connect(open, &QAction::triggered, this, &TFormController::ShowRequest);
    QAction *quit = m_trayMenu->addAction(QStringLiteral("終了"));
    quit->setObjectName(QStringLiteral("TrayTerminate"));
    connect(quit, &QAction::triggered, this, &TFormController::TerminateExecute);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            ShowRequest();
    });
    m_tray->show();
}

void TFormController::ShowRequest()
{
    if (m_main && m_main->pQuillet3Initialized)
        m_main->ActionShow->trigger();
}

void TFormController::TerminateExecute()
{
    rCloseMode = true;
    if (CloseQuery())
        QApplication::quit();
    else
        rCloseMode = false;
}

bool TFormController::CloseQuery()
{
    if (!rCloseMode)
        return false;
    m_main->ActionCheckpoint->trigger();
    if (!m_main->LastCheckpointSucceeded()
        && MessageDlgOnForm(m_main, QStringLiteral("データを保存できませんでした。保存せずに終了しますか？"), mtConfirmation,
                            poScreenCenter)
            != mrYes)
        return false;
    m_main->ActionSaveBaseSettings->trigger();
    return true;
}
