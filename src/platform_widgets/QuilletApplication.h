#pragma once

#include <QApplication>

class QTranslator;

// The application object. Its notify is the general error report: an error that no handler
// caught is shown in the plain message box and the program goes on; no exception ever crosses
// the Qt event loop. A QuilletError without text is a silent abort and shows nothing.
class QuilletApplication : public QApplication
{
    Q_OBJECT

public:
    QuilletApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Loads Qt's Japanese translations (Debian's qt6-translations-l10n) into the application, so that
    // Qt's own dialogs and buttons (file and colour dialogs, context menus of edits) speak Japanese
    // whatever the user's locale. Returns the translator, nullptr when the file is not there.
    static QTranslator *InstallQtTranslations();

    // Reports the exception being handled as the general error report does. Call it from a catch
    // block; controls use it where Qt's own code would have to be unwound otherwise.
    static void HandleException() noexcept;
};
