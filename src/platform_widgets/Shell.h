#pragma once

#include <QList>
#include <QString>

class QWidget;

// Results of a failed shell open; anything above 32 is success.
enum TShellError
{
    SE_ERR_FNF = 2, // file not found
    SE_ERR_PNF = 3, // path (folder) not found
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_NOASSOC = 31, // nothing can open it, or the program did not start
};
constexpr int kShellSuccess = 42;

enum class TShellAction
{
    OpenUrl, // handed to the desktop's URL handler
    StartProgram, // an executable file, started directly with the parameter as its one argument
    OpenDocument, // an existing file or folder, opened by the desktop's handler for its type
    Fail, // nothing to open: the error number says why
};

// What the shell would do with a target. resolved is the URL or the absolute path.
struct TShellTarget
{
    TShellAction action = TShellAction::Fail;
    QString resolved;
    int error = 0; // for Fail
};

TShellTarget ClassifyShellTarget(const QString &target);

// The shell's "open": a URL goes to the desktop, a program is started with parameters as its
// single argument (never through a command interpreter), a document goes to the desktop's handler.
// Returns a value above 32 on success, else one of TShellError.
int ShellExecute(QWidget *owner, const QString &target, const QString &parameters);

// What a failed open's number means, in words a user understands; empty for a number without one.
QString ShellErrorText(int result);

struct ShellCall
{
    QString target;
    QString parameters;
    TShellAction action = TShellAction::Fail;
    QString resolved;
    int result = 0;
};

// Tests script the shell like the dialogs: scripted, nothing is opened or started; each call is
// classified and recorded, and answers with the next queued result, else with what the
// classification gives (its error number, or success).
class ShellService
{
public:
    static ShellService &script();

    void setScripted(bool scripted) { m_scripted = scripted; }
    bool isScripted() const { return m_scripted; }
    void queueResult(int result) { m_results.append(result); }
    const QList<ShellCall> &calls() const { return m_calls; }
    void clear()
    {
        m_results.clear();
        m_calls.clear();
    }

    // Used by ShellExecute.
    bool takeResult(int &result);
    void record(const ShellCall &call) { m_calls.append(call); }

private:
    ShellService() = default;

    bool m_scripted = false;
    QList<int> m_results;
    QList<ShellCall> m_calls;
};
