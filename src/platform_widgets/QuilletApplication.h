#pragma once

#include <QApplication>

// The application object. Its notify is the general error report: an error that no handler
// caught is shown in the plain message box and the program goes on; no exception ever crosses
// the Qt event loop. A QuilletError without text is a silent abort and shows nothing.
class QuilletApplication : public QApplication
{
    Q_OBJECT

public:
    QuilletApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Reports the exception being handled as the general error report does. Call it from a catch
    // block; controls use it where Qt's own code would have to be unwound otherwise.
    static void HandleException() noexcept;
};
