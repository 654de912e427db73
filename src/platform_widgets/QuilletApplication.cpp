#include "QuilletApplication.h"

#include "DialogService.h"
#include "QuilletError.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

QuilletApplication::QuilletApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    InstallQtTranslations();
}

QTranslator *QuilletApplication::InstallQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    // By name, not by the locale: the interface is Japanese on every machine.
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

bool QuilletApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return false;
    }
}

void QuilletApplication::HandleException() noexcept
{
    const std::exception_ptr error = std::current_exception();
    if (!error)
        return;
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const QuilletError &e) {
        if (e.message().isEmpty())
            return;
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("予期しないエラーが発生しました。");
    }
    // The report itself must not fail into the event loop; a box that cannot even be built
    // (out of memory) leaves nothing better to do than to go on.
    try {
        ShowMessage(text);
    } catch (...) {
    }
}
