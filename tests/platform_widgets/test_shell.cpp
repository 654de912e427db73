/*
 * Checks how ShellExecute sorts a target into URL, program, document or failure, and which code it
 * returns. In scripted mode it opens nothing and records each call with its resolved target, and a
 * queued result can replace the outcome. With scripting off it really starts programs and keeps no
 * record. The files it is pointed at are made in a temporary folder that disappears with the
 * fixture.
 */
#include "Shell.h"
#include "WidgetFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

class ShellTest : public ScriptedTest
{
protected:
    QTemporaryDir tmp;

    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }

    // Returns the full path. The executable bit is what makes a file a program rather than a
    // document in these tests. The file is closed before anyone runs it, since Linux refuses to
    // execute a file still open for writing. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value.
    QString writeFile(const QString &name, const QByteArray &content, bool executable)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return file.fileName();
    }
};

TEST_F(ShellTest, TargetsAreClassifiedAndRecordedWithoutOpeningAnything)
{
    const QString program = writeFile(QStringLiteral("tool.sh"), "#!/bin/sh\n", true);
    const QString document = writeFile(QStringLiteral("Quillet説明書.pdf"), "%PDF-1.4\n", false);
    struct Case
    {
        QString target;
        QString parameters;
        TShellAction action;
        QString resolved;
        int result;
    };
    // A bare name such as sh is looked up in the search path. For missing files the folder decides
    // the code: missing.exe lies in an existing folder and gives SE_ERR_FNF, nofolder/tool does
    // not and gives SE_ERR_PNF.
    const Case cases[] = {
        {QStringLiteral("https://example.com/login?id=1"), {}, TShellAction::OpenUrl,
            QStringLiteral("https://example.com/login?id=1"), kShellSuccess},
        {QStringLiteral("mailto:someone@example.com"), {}, TShellAction::OpenUrl,
            QStringLiteral("mailto:someone@example.com"), kShellSuccess},
        {program, QStringLiteral("-x file"), TShellAction::StartProgram, program, kShellSuccess},
        {document, {}, TShellAction::OpenDocument, document, kShellSuccess},
        {tmp.path(), {}, TShellAction::OpenDocument, tmp.path(), kShellSuccess},
        {QStringLiteral("sh"), {}, TShellAction::StartProgram, QStandardPaths::findExecutable(QStringLiteral("sh")),
            kShellSuccess},
        {path(QStringLiteral("missing.exe")), {}, TShellAction::Fail, path(QStringLiteral("missing.exe")), SE_ERR_FNF},
        {path(QStringLiteral("nofolder/tool")), {}, TShellAction::Fail, path(QStringLiteral("nofolder/tool")),
            SE_ERR_PNF},
        {QString(), {}, TShellAction::Fail, QString(), SE_ERR_FNF},
        // A Windows path is no URL, whatever its drive letter looks like.
        {QStringLiteral("C:\\Program Files\\tool.exe"), {}, TShellAction::Fail, {}, SE_ERR_FNF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(ShellExecute(nullptr, c.target, c.parameters), c.result);
        const ShellCall &call = ShellService::script().calls().constLast();
        EXPECT_EQ(call.target, c.target);
        EXPECT_EQ(call.parameters, c.parameters);
        EXPECT_EQ(call.action, c.action);
        // An empty resolved entry means the value is not compared.
        if (!c.resolved.isEmpty()) {
            EXPECT_EQ(call.resolved, c.resolved);
        }
    }
}

TEST_F(ShellTest, AQueuedResultStandsInForTheOpening)
{
    // A queued result serves one call; the second call gets the normal outcome again.
    ShellService::script().queueResult(SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecute(nullptr, QStringLiteral("https://example.com"), {}), SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecute(nullptr, QStringLiteral("https://example.com"), {}), kShellSuccess);
}

TEST_F(ShellTest, AProgramGetsItsParameterAsOneArgumentWithoutAShell)
{
    ShellService::script().setScripted(false);
    const QString out = path(QStringLiteral("out.txt"));
    // The script writes its argument count and first argument to a side file and then renames it,
    // so once the output exists it is complete.
    const QString program = writeFile(QStringLiteral("echo-args.sh"),
        QByteArrayLiteral("#!/bin/sh\nprintf '%s:%s' \"$#\" \"$1\" > \"$0.tmp\"\n"
                          "mv \"$0.tmp\" \"")
            + out.toUtf8() + "\"\n",
        true);
    // A shell would split this at the blanks and the semicolon and run the touch command. Passed
    // on untouched it arrives as one argument, so the output starts with 1: and the extra file is
    // not created.
    const QString parameter = QStringLiteral("a b;c $(touch %1) 'q'").arg(path(QStringLiteral("injected")));

    EXPECT_EQ(ShellExecute(nullptr, program, parameter), kShellSuccess);
    // ShellExecute returns without waiting for the program to finish, so the result is polled for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 20000));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("1:") + parameter);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("injected"))));
    EXPECT_TRUE(ShellService::script().calls().isEmpty()); // a running program keeps no history
}

TEST_F(ShellTest, RealStartsAndFailures)
{
    ShellService::script().setScripted(false);
    EXPECT_EQ(ShellExecute(nullptr, QStringLiteral("/bin/true"), QStringLiteral("--flag")), kShellSuccess);
    EXPECT_EQ(ShellExecute(nullptr, path(QStringLiteral("missing")), {}), SE_ERR_FNF);
    EXPECT_EQ(ShellExecute(nullptr, path(QStringLiteral("no/such/folder/x")), {}), SE_ERR_PNF);
    // A target of nothing but blanks gives the same code as an empty one.
    EXPECT_EQ(ShellExecute(nullptr, QStringLiteral("   "), {}), SE_ERR_FNF);
}

} // namespace
