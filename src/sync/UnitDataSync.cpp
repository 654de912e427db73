// The data synchronisation dialog: its layout, the button groups, and the file tab's export,
// import and reload of a sync package. The files of a package and the import's replacing of the
// pair are SyncPackage's (sync/core); the members here show the task and its progress and call it.

#include "UnitDataSync.h"

#include "DialogService.h"
#include "EventHook.h"
#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "QuilletError.h"
#include "QuilletSettings.h"
#include "SyncHost.h"
#include "TableFiles.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitGenPass.h"
#include "WorkOffThread.h"
#include "plArchiever7ZIP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The shipped default archive password: installations that exchange packages with an empty
// password field must hold the same value.
const QString TFormDataSync::ShippedArchivePassword = SyncPackage::shippedPassword();

namespace {

// A package copied between the data folder and a file the user chose, written and flushed off the
// GUI thread while the windows go on (a package of 100,000 entries is tens of megabytes).
bool copyOffThread(const QString &from, const QString &to)
{
    bool copied = false;
    WorkOffThread::run([&] { copied = SyncPackage::copyPrivate(from, to); });
    return copied;
}

// Masked fields show "*" for each character.
const QString kStarMask = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");

// Spaces and control characters off both ends; other white space (an ideographic space) stays.
QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    return l;
}

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// ---------------------------------------------------------------- creation

bool TFormDataSync::Execute(ISyncHost *Sender)
{
    if (TFormDataSync *showing = Instance()) {
        // A second request while the dialog shows only brings it to the front.
        showing->raise();
        showing->activateWindow();
        return false;
    }
    QPointer<TFormDataSync> form = new TFormDataSync(Sender);
    ProgramContext::current().setSingle(form.data());
    const int result = form->exec();
    delete form.data();
    return result == QDialog::Accepted;
}

TFormDataSync *TFormDataSync::Instance()
{
    return ProgramContext::current().single<TFormDataSync>();
}

TFormDataSync::TFormDataSync(ISyncHost *_Owner)
    : QDialog(_Owner->HostWindow())
    , m_owner(_Owner)
{
    setObjectName(QStringLiteral("FormDataSync"));
    setWindowTitle(QStringLiteral("データ同期"));
    createLayout();
    CreateFtpPart();
    FormCreate();
}

TFormDataSync::~TFormDataSync()
{
    EventHook::removeAll(this);
}

void TFormDataSync::createLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // The top bar.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 0);
    btnCloseT = named(new QToolButton(this), "btnCloseT");
    btnCloseT->setText(QStringLiteral("閉じる"));
    btnCloseT->setToolTip(QStringLiteral("切断して閉じる"));
    btnCloseT->setAutoRaise(true);
    connect(btnCloseT, &QToolButton::clicked, this, guarded(this, &TFormDataSync::btnCloseTClick));
    bar->addWidget(btnCloseT);
    bar->addStretch();
    column->addLayout(bar);

    pcMedia = named(new QTabWidget(this), "pcMedia");
    tsFileSync = createFileTab();
    tsFTPSync = createFtpTab();
    pcMedia->addTab(tsFileSync, QStringLiteral("ファイルで同期"));
    pcMedia->addTab(tsFTPSync, QStringLiteral("FTPで同期"));
    column->addWidget(pcMedia, 1);

    // The lower area: the archive password and the operations.
    auto *lower = new QVBoxLayout;
    lower->setContentsMargins(8, 0, 8, 0);
    lbDataSync = named(label(QStringLiteral("データ同期"), this), "lbDataSync");
    QFont heading = lbDataSync->font();
    heading.setBold(true);
    lbDataSync->setFont(heading);
    lower->addWidget(lbDataSync);

    auto *passwordRow = new QHBoxLayout;
    lbZipPass = named(label(QStringLiteral("パスワード"), this), "lbZipPass");
    edZipPass = named(new QLineEdit(this), "edZipPass");
    edZipPass->setToolTip(QStringLiteral("ダブルクリックでマスクする/しないを切替え"));
    edZipPass->setEchoMode(QLineEdit::Password);
    edZipPass->setStyleSheet(kStarMask);
    edZipPass->installEventFilter(this);
    lbZipPass->setBuddy(edZipPass);
    btnGenPass = named(new QToolButton(this), "btnGenPass");
    btnGenPass->setToolTip(QStringLiteral("パスワード生成"));
    btnGenPass->setIcon(m_owner->GenPassIcon());
    if (btnGenPass->icon().isNull())
        btnGenPass->setText(QStringLiteral("..."));
    btnGenPass->setAutoRaise(true);
    connect(btnGenPass, &QToolButton::clicked, this, guarded(this, &TFormDataSync::btnGenPassClick));
    passwordRow->addWidget(lbZipPass);
    passwordRow->addWidget(edZipPass, 1);
    passwordRow->addWidget(btnGenPass);
    lower->addLayout(passwordRow);
    lbZipPassNote = named(label(QStringLiteral("空白の場合は既定値で保護されます。"), this), "lbZipPassNote");
    lbZipPassNote->setIndent(lbZipPass->sizeHint().width() + passwordRow->spacing());
    lower->addWidget(lbZipPassNote);

    auto *buttons = new QHBoxLayout;
    const auto pushButton = [this, buttons](const char *name, const QString &caption, const QString &hint,
                                void (TFormDataSync::*handler)()) {
        auto *button = named(new QPushButton(caption, this), name);
        button->setToolTip(hint);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnUpload = pushButton("btnUpload", QStringLiteral("エクスポート"),
        QStringLiteral("現在のデータから同期ﾃﾞｰﾀを作成"), &TFormDataSync::btnUploadClick);
    btnDnLoad = pushButton("btnDnLoad", QStringLiteral("インポート"),
        QStringLiteral("現在のデータを同期データで置き換え"), &TFormDataSync::btnDnLoadClick);
    btnReload = pushButton("btnReload", QStringLiteral("取込みのみ"),
        QStringLiteral("ダウンロード/読み込み済みの同期データで置き換え"), &TFormDataSync::btnReloadClick);
    btnDelete = pushButton("btnDelete", QStringLiteral("削除"), QStringLiteral("サーバ上の同期ファイルを削除します"),
        &TFormDataSync::btnDeleteClick);
    lower->addLayout(buttons);
    column->addLayout(lower);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1Panel = named(new QLabel(StatusBar1), "StatusBar1Panel");
    StatusBar1->addWidget(StatusBar1Panel, 1);
    column->addWidget(StatusBar1);

    resize(420, 520);
}

QWidget *TFormDataSync::createFileTab()
{
    auto *tab = named(new QWidget, "tsFileSync");
    auto *layout = new QVBoxLayout(tab);
    lbFileSync = named(label(QStringLiteral("ファイルを開きます。"), tab), "lbFileSync");
    layout->addWidget(lbFileSync);
    layout->addStretch();
    return tab;
}

QWidget *TFormDataSync::createFtpTab()
{
    auto *tab = named(new QWidget, "tsFTPSync");
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    PanelHostInfo = named(new QWidget(tab), "PanelHostInfo");
    outer->addWidget(PanelHostInfo);
    auto *grid = new QGridLayout(PanelHostInfo);

    lbHostInfo = named(label(QStringLiteral("FTPサーバ情報"), PanelHostInfo), "lbHostInfo");
    QFont heading = lbHostInfo->font();
    heading.setBold(true);
    lbHostInfo->setFont(heading);
    grid->addWidget(lbHostInfo, 0, 0, 1, 3);
    lbInstruction = named(
        label(QStringLiteral("同期操作の前にFTPサーバに接続し、使用するフォルダーを選択してください。"), PanelHostInfo),
        "lbInstruction");
    lbInstruction->setWordWrap(true);
    grid->addWidget(lbInstruction, 1, 0, 1, 3);

    const auto field = [this, grid](int row, const char *labelName, const QString &caption, const char *name) {
        auto *l = named(label(caption, PanelHostInfo), labelName);
        auto *edit = named(new QLineEdit(PanelHostInfo), name);
        l->setBuddy(edit);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1, 1, 2);
        return edit;
    };
    edHostAddr = field(2, "lbHostAddr", QStringLiteral("ホストアドレス"), "edHostAddr");
    edUserID = field(3, "lbUserID", QStringLiteral("ユーザＩＤ"), "edUserID");
    edPassword = field(4, "lbPassword", QStringLiteral("パスワード"), "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(kStarMask);
    for (QLineEdit *edit : {edHostAddr, edUserID, edPassword})
        connect(edit, &QLineEdit::textChanged, this, guarded(this, &TFormDataSync::edHostInfoChange));

    cbHostInfo = named(new QCheckBox(QStringLiteral("ホスト情報を保存する"), PanelHostInfo), "cbHostInfo");
    cbHostInfo->setToolTip(QStringLiteral("ホスト情報が設定ファイルに保存・復元されます"));
    cbHostInfo->setChecked(true);
    grid->addWidget(cbHostInfo, 5, 1);
    btnConnect = named(new QPushButton(QStringLiteral("接続"), PanelHostInfo), "btnConnect");
    btnConnect->setAutoDefault(false);
    connect(btnConnect, &QPushButton::clicked, this, guarded(this, &TFormDataSync::btnConnectClick));
    grid->addWidget(btnConnect, 5, 2);

    edHostFolder = field(6, "lbHostFolder", QStringLiteral("ホストフォルダ"), "edHostFolder");
    edHostFolder->setReadOnly(true);
    edHostFolder->setFocusPolicy(Qt::ClickFocus); // skipped by the tab key
    QPalette cream = edHostFolder->palette();
    cream.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
    edHostFolder->setPalette(cream);

    lbFolderTree = named(label(QStringLiteral("ホストフォルダー選択"), PanelHostInfo), "lbFolderTree");
    grid->addWidget(lbFolderTree, 7, 0, 1, 3);
    TreeView1 = named(new QTreeWidget(PanelHostInfo), "TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIndentation(19);
    TreeView1->setMouseTracking(true); // hot tracking
    TreeView1->setAutoExpandDelay(0);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
        guarded([this](QTreeWidgetItem *current) { TreeView1Change(current); }));
    grid->addWidget(TreeView1, 8, 0, 1, 3);
    grid->setRowStretch(8, 1);

    TaskName = named(label(QStringLiteral("・・・"), PanelHostInfo), "TaskName");
    grid->addWidget(TaskName, 9, 0, 1, 3);
    ProgressBar1 = named(new QProgressBar(PanelHostInfo), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    grid->addWidget(ProgressBar1, 10, 0, 1, 2);
    btnCancel = named(new QPushButton(QStringLiteral("中止"), PanelHostInfo), "btnCancel");
    btnCancel->setAutoDefault(false);
    btnCancel->setEnabled(false);
    connect(btnCancel, &QPushButton::clicked, this, guarded(this, &TFormDataSync::btnCancelClick));
    grid->addWidget(btnCancel, 10, 2);
    return tab;
}

// ---------------------------------------------------------------- the dialog's life

void TFormDataSync::FormCreate()
{
    setMinimumSize(size()); // it can grow, not shrink
    TreeView1->setEnabled(false);
    const QuilletSettings &settings = m_owner->Settings();
    if (settings.pUseFTP)
        pcMedia->setCurrentWidget(tsFTPSync);
    // Filling the host fields is no edit of them: nothing is connected yet.
    const QSignalBlocker hostAddr(edHostAddr), userId(edUserID), password(edPassword);
    edHostAddr->setText(settings.pHostAddr);
    edUserID->setText(settings.pUserID);
    edPassword->setText(settings.pPassword);
    edHostFolder->setText(settings.pSyncFolder);
    cbHostInfo->setChecked(settings.pSavFTPPrm); // ticked unless the user chose otherwise before
    fLocalPath = settings.pDatPath;
    fZipFNam = Package().packageName();
}

void TFormDataSync::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFormDataSync::FormActivate()
{
    edZipPass->setEchoMode(QLineEdit::Password);
    TaskName->setText(QStringLiteral("・・・"));
    ProgressBar1->setValue(0);
    btnUpload->setEnabled(!m_owner->Settings().pSampleData);
}

void TFormDataSync::closeEvent(QCloseEvent *event)
{
    if (rArchiving) {
        rDeferredDone = QDialog::Rejected;
        rClosing = true;
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}

void TFormDataSync::FormClose()
{
    if (rClosed)
        return;
    rClosed = true;
    m_owner->Settings().pUseFTP = pcMedia->currentWidget() == tsFTPSync;
    CloseFtpPart();
}

void TFormDataSync::btnCloseTClick()
{
    close();
}

void TFormDataSync::EnableButtons(bool _idle)
{
    for (QPushButton *button : {btnConnect, btnDnLoad, btnDelete, btnReload})
        button->setEnabled(_idle);
    btnCancel->setEnabled(!_idle);
    btnUpload->setEnabled(_idle && !m_owner->Settings().pSampleData);
}

void TFormDataSync::ShowStatus(const QString &text)
{
    StatusBar1Panel->setText(text);
}

QString TFormDataSync::StatusText() const
{
    return StatusBar1Panel->text();
}

void TFormDataSync::ShowError(const QString &text)
{
    if (text.isEmpty())
        return; // a silent abort: the user has been told already
    MessageBeep();
    MessageDlgOnForm(this, text, mtError, poOwnerFormCenter);
}

// ---------------------------------------------------------------- files of the data folder

QString TFormDataSync::DataFilePath() const
{
    return m_owner->Files().data();
}

QString TFormDataSync::ListFilePath() const
{
    return m_owner->Files().list();
}

QString TFormDataSync::LocalPackagePath() const
{
    return fLocalPath + fZipFNam;
}

QString TFormDataSync::TempArchivePath() const
{
    return Package().tempArchivePath();
}

SyncPackage TFormDataSync::Package() const
{
    return SyncPackage(TableFiles(fLocalPath, m_owner->Settings().pDatFile), &m_owner->Store()->sealing());
}

// ---------------------------------------------------------------- the file tab

void TFormDataSync::edZipPassDblClick()
{
    edZipPass->setEchoMode(edZipPass->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

void TFormDataSync::btnGenPassClick()
{
    const QString password = TFormGenPass::Execute(this);
    if (password.isEmpty())
        return;
    if (!edZipPass->text().isEmpty()
        && MessageDlg(this, QStringLiteral("ﾊﾟｽﾜｰﾄﾞを置き換えますか?"), mtConfirmation, mbOK | mbCancel, poScreenCenter)
            != mrOk)
        return;
    edZipPass->setText(password);
}

QString TFormDataSync::DefaultArchivePassword() const
{
    return SyncPackage::defaultPassword(m_owner->Settings().pIniFileName);
}

QString TFormDataSync::ArchivePassword() const
{
    return edZipPass->text().isEmpty() ? DefaultArchivePassword() : edZipPass->text();
}

void TFormDataSync::btnUploadClick()
{
    if (m_owner->Settings().pSampleData) {
        ShowMessage(QStringLiteral("サンプルデータは同期できません。"));
        return;
    }
    try {
        edZipPass->setText(trimSpaces(edZipPass->text()));
        if (!Package().passwordAllowed(ArchivePassword()))
            throw QuilletError(SyncPackage::shippedPasswordRefusal());
        if (!m_owner->SaveFirst())
            return; // the main window has said why; a package of older files would mislead
        MakePackage();
        if (rClosing)
            return; // closed while the package was made: nothing more of the export
        if (pcMedia->currentWidget() == tsFileSync) {
            int filterIndex = 1;
            const QString target = PromptForSaveFileName(this, QStringLiteral("同期データ保存"), QString(), fZipFNam,
                {QStringLiteral("*.zip")}, &filterIndex, QStringLiteral("zip"),
                false); // an existing file is replaced without a question
            if (target.isEmpty())
                return;
            if (!copyOffThread(LocalPackagePath(), target))
                throw QuilletError(QStringLiteral("同期ファイルの出力に失敗しました"));
            ShowStatus(QStringLiteral("同期ファイルを出力しました"));
        } else if (CheckServerReady()) {
            ShowStatus(QString());
            EnableButtons(false);
            try {
                UploadPackage();
            } catch (...) {
                EnableButtons(true);
                throw;
            }
            ShowStatus(QStringLiteral("同期ファイルをアップロードしました。"));
            EnableButtons(true);
        }
    } catch (const QuilletError &e) {
        ShowError(e.message());
    }
}

void TFormDataSync::btnDnLoadClick()
{
    try {
        if (pcMedia->currentWidget() == tsFileSync) {
            int filterIndex = 1;
            const QString chosen = PromptForOpenFileName(
                this, QStringLiteral("データ同期"), QString(), fZipFNam, {QStringLiteral("*.zip")}, &filterIndex);
            if (chosen.isEmpty())
                throw QuilletError(QStringLiteral("中止しました"));
            // The data folder's own package (the dialog proposes its name) is imported where it is:
            // removed first, it could no longer be copied.
            const QFileInfo chosenFile(chosen), localFile(LocalPackagePath());
            const bool inPlace = chosenFile.exists() && localFile.exists()
                && chosenFile.canonicalFilePath() == localFile.canonicalFilePath();
            if (!inPlace) {
                QFile::remove(LocalPackagePath());
                if (!copyOffThread(chosen, LocalPackagePath()))
                    throw QuilletError(QStringLiteral("同期ファイルの読み込みに失敗しました"));
            }
            ReplaceData();
        } else {
            if (!CheckServerReady())
                return;
            if (MessageDlgOnForm(this, QStringLiteral("現データをサーバ上の同期データで置換します。"), mtConfirmation,
                    poOwnerFormCenter)
                != mrYes)
                throw QuilletError(QStringLiteral("中止しました。"));
            EnableButtons(false);
            try {
                DownloadPackage();
            } catch (...) {
                EnableButtons(true);
                throw;
            }
            EnableButtons(true);
            ReplaceData();
        }
    } catch (const QuilletError &e) {
        ShowError(e.message());
    }
}

void TFormDataSync::btnReloadClick()
{
    if (MessageDlgOnForm(
            this, QStringLiteral("現データをダウンロード済みの同期データで置換します"), mtConfirmation, poScreenCenter)
        != mrYes)
        return;
    try {
        ReplaceData();
    } catch (const QuilletError &e) {
        ShowError(e.message());
    }
}

// ---------------------------------------------------------------- packages

void TFormDataSync::MakePackage()
{
    TaskName->setText(QStringLiteral("圧縮"));
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    edZipPass->setText(trimSpaces(edZipPass->text()));
    Package().make(ArchivePassword(), this, ArchiverOnWorker());
}

// The package is outside input: it is unpacked into a private folder of its own (rUnpacked), from
// which ReplaceData takes only the data file and the list file.
void TFormDataSync::UnpackPackage()
{
    TaskName->setText(QStringLiteral("解凍"));
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    rUnpacked.reset();
    rUnpacked = Package().unpack(ArchivePassword(), this, ArchiverOnWorker());
}

// Replaces the data file and the list file with the package's pair as one step, once the owner has
// saved the current data, and has the owner load them (SyncPackage::replaceData says how).
void TFormDataSync::ReplaceData()
{
    const SyncPackage package(m_owner->Files(), &m_owner->Store()->sealing());
    if (!m_owner->SaveFirst())
        throw QuilletError(QString()); // the main window has said why; nothing replaced
    package.replaceData(
        [this] {
            UnpackPackage();
            return std::move(rUnpacked);
        },
        [this] { m_owner->ReloadData(); }, WorkOffThread::run);
    ShowStatus(QStringLiteral("同期しました。"));
}

// ---------------------------------------------------------------- the archiver's progress

SyncPackage::ArchiverRun TFormDataSync::ArchiverOnWorker()
{
    return [this](const std::function<bool()> &operation) { return RunArchiver(operation); };
}

bool TFormDataSync::RunArchiver(const std::function<bool()> &operation)
{
    QList<QPushButton *> enabled;
    for (QPushButton *button : {btnConnect, btnCancel, btnDnLoad, btnDelete, btnReload, btnUpload}) {
        if (button->isEnabled()) {
            enabled << button;
            button->setEnabled(false);
        }
    }
    bool result = false;
    std::exception_ptr failure;
    QEventLoop loop;
    QThread *worker = QThread::create([&] {
        try {
            result = operation();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    rArchiving = true;
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    rArchiving = false;
    for (QPushButton *button : std::as_const(enabled))
        button->setEnabled(true);
    if (rDeferredDone) {
        const int r = *rDeferredDone;
        rDeferredDone.reset();
        QMetaObject::invokeMethod(
            this, [this, r] { done(r); }, Qt::QueuedConnection);
    }
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TFormDataSync::done(int r)
{
    if (rArchiving) {
        rDeferredDone = r;
        rClosing = true;
        return;
    }
    FormClose();
    QDialog::done(r);
}

bool TFormDataSync::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edZipPass && event->type() == QEvent::MouseButtonDblClick)
        edZipPassDblClick();
    return QDialog::eventFilter(watched, event);
}

bool TFormDataSync::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    WndProc(event);
    return handled;
}

void TFormDataSync::WndProc(QEvent *Message)
{
    const QEvent::Type arcExtract = TplArchiever7ZIP::ArcExtractMessage();
    if (arcExtract == QEvent::None || Message->type() != arcExtract)
        return;
    const auto *notification = static_cast<const TArcExtractEvent *>(Message);
    switch (notification->wParam) {
    case ARCEXTRACT_OPEN:
        ProgressBar1->setValue(0);
        break;
    case ARCEXTRACT_INPROCESS:
        // The progress within the current file; a file of size 0 leaves the bar as it is.
        if (notification->lParam.dwFileSize > 0)
            ProgressBar1->setValue(
                static_cast<int>(quint64(notification->lParam.dwWriteSize) * 100 / notification->lParam.dwFileSize));
        break;
    default:
        break;
    }
}
