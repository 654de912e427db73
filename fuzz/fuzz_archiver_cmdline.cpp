// The archiver's command-line parser: any command line splits without crashing and runs to an
// exit code with its output cut to the caller's buffer; words quoted the way the archiver wrapper
// quotes them (passwords and paths with blanks and double quotes) split back unchanged.
//
// Input: one byte of mode. Mode 0: a buffer size byte, then the command line, run in a private
// folder when no word could leave it. Mode 1: words, quoted and joined, then split again.

#include "FuzzSupport.h"
#include "SevenZipEngine.h"
#include "plArchiever7ZIP.h"

#include <QDir>

#include <unistd.h>
#include <vector>

namespace {

bool staysInFolder(const QStringList &words)
{
    for (const QString &w : words) {
        if (w.contains(u'/') || w.contains(u'\\') || w.contains(QLatin1String("..")) || w.startsWith(u'~'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    if (in.byte() % 2 == 0) {
        const size_t bufferSize = in.byte();
        const QByteArray line = in.rest();
        const QStringList words = SevenZipEngine::SplitCommandLine(QString::fromUtf8(line));
        if (!staysInFolder(words) || line.contains('\0'))
            return 0;
        const QString sandbox = Fuzz::workDir() + QStringLiteral("/run");
        QDir().mkpath(sandbox);
        const QString before = QDir::currentPath();
        QDir::setCurrent(sandbox);
        std::vector<char> output(bufferSize); // exactly the size given: a write beyond it is caught
        const int status = SevenZipEngine::SevenZip(nullptr, line.constData(), bufferSize ? output.data() : nullptr,
                                                    static_cast<quint32>(bufferSize));
        QDir::setCurrent(before);
        QDir(sandbox).removeRecursively();
        Fuzz::check(status == SevenZipEngine::Ok || status == SevenZipEngine::Warning
                        || status == SevenZipEngine::FatalError || status == SevenZipEngine::CommandLineError,
                    "an exit code 7-Zip does not have");
        if (bufferSize > 0)
            Fuzz::check(std::find(output.begin(), output.end(), '\0') != output.end(), "the output is not terminated");
        return 0;
    }

    QStringList words;
    QStringList quoted;
    while (!in.empty() && words.size() < 8) {
        QString w = in.text(64);
        w.remove(QChar(u'\0')); // a command line is a C string
        words << w;
        quoted << TplArchiever7ZIP::Quote(w);
    }
    const QStringList back = SevenZipEngine::SplitCommandLine(quoted.join(u' '));
    Fuzz::check(back == words, "quoted words do not split back", quoted.join(u' '));
    if (!words.isEmpty()) {
        const QStringList password = SevenZipEngine::SplitCommandLine(QStringLiteral("-p") + quoted.first());
        Fuzz::check(password == QStringList {QStringLiteral("-p") + words.first()}, "a quoted password does not split back");
    }
    return 0;
}
