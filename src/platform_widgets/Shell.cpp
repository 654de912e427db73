#include "Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A scheme of two letters or more: "C:\..." from a Windows machine is a path, not a URL.
bool looksLikeUrl(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(target).hasMatch();
}

bool openWithDesktop(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace

TShellTarget ClassifyShellTarget(const QString &target)
{
    if (target.isEmpty())
        return {TShellAction::Fail, {}, SE_ERR_FNF};
    if (looksLikeUrl(target)) {
        const QUrl url(target, QUrl::TolerantMode);
        if (!url.isValid())
            return {TShellAction::Fail, target, SE_ERR_NOASSOC};
        return {TShellAction::OpenUrl, url.toString(), 0};
    }

    QFileInfo info(target);
    // A bare program name is looked up on the search path, as the shell does.
    if (!target.contains(QLatin1Char('/')) && !info.exists()) {
        const QString found = QStandardPaths::findExecutable(target);
        if (!found.isEmpty())
            info = QFileInfo(found);
    }
    const QString path = info.absoluteFilePath();
    if (!info.exists()) {
        const int error = info.absoluteDir().exists() ? SE_ERR_FNF : SE_ERR_PNF;
        return {TShellAction::Fail, path, error};
    }
    if (info.isFile() && info.isExecutable())
        return {TShellAction::StartProgram, path, 0};
    if (!info.isReadable())
        return {TShellAction::Fail, path, SE_ERR_ACCESSDENIED};
    return {TShellAction::OpenDocument, path, 0};
}

int ShellExecute(QWidget *owner, const QString &target, const QString &parameters)
{
    Q_UNUSED(owner); // the desktop places what it opens by itself
    const TShellTarget what = ClassifyShellTarget(target);
    ShellService &service = ShellService::script();
    ShellCall call {target, parameters, what.action, what.resolved, 0};

    if (service.isScripted()) {
        if (!service.takeResult(call.result))
            call.result = what.action == TShellAction::Fail ? what.error : kShellSuccess;
        service.record(call);
        return call.result;
    }

    switch (what.action) {
    case TShellAction::Fail:
        call.result = what.error;
        break;
    case TShellAction::OpenUrl:
        call.result = openWithDesktop(QUrl(what.resolved)) ? kShellSuccess : SE_ERR_NOASSOC;
        break;
    case TShellAction::StartProgram: {
        const QStringList arguments = parameters.isEmpty() ? QStringList() : QStringList {parameters};
        if (QProcess::startDetached(what.resolved, arguments))
            call.result = kShellSuccess;
        // An executable bit on a document (files on a shared Windows drive have it) must not make
        // it unopenable: what cannot be run is opened like any document.
        else
            call.result = openWithDesktop(QUrl::fromLocalFile(what.resolved)) ? kShellSuccess : SE_ERR_NOASSOC;
        break;
    }
    case TShellAction::OpenDocument:
        call.result = openWithDesktop(QUrl::fromLocalFile(what.resolved)) ? kShellSuccess : SE_ERR_NOASSOC;
        break;
    }
    return call.result;
}

QString ShellErrorText(int result)
{
    switch (result) {
    case SE_ERR_FNF:
        return QStringLiteral("ファイルが見つかりません");
    case SE_ERR_PNF:
        return QStringLiteral("フォルダーが見つかりません");
    case SE_ERR_ACCESSDENIED:
        return QStringLiteral("開く権限がありません");
    case SE_ERR_NOASSOC:
        return QStringLiteral("開けるプログラムがありません");
    default:
        return QString();
    }
}

ShellService &ShellService::script()
{
    static ShellService service;
    return service;
}

bool ShellService::takeResult(int &result)
{
    if (m_results.isEmpty())
        return false;
    result = m_results.takeFirst();
    return true;
}
