// The URL field's split into a target and its parameter (TToken), and the shell's reading of the
// target: any text splits into words that hold no separator, the split ends, and a target that
// looks like a URL is handed on only as a valid URL.

#include "FuzzSupport.h"
#include "Shell.h"
#include "UnitLocalDefs.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const QString url = in.text(512);

    TToken token(url);
    QStringList words;
    // Every call uses up at least one character, so the text is used up after size + 1 calls.
    for (qsizetype i = 0; i <= url.size() + 1; ++i)
        words << token.getToken();
    Fuzz::check(words.constLast().isEmpty() && token.getToken().isEmpty(), "the split does not end", url);
    qsizetype total = 0;
    for (const QString &w : std::as_const(words)) {
        Fuzz::check(!w.contains(u'"') || !w.contains(u' '), "a word holds both separators", url);
        total += w.size();
    }
    Fuzz::check(total <= url.size(), "the words hold more than the text", url);

    const QString target = words.value(0);
    if (target.size() > 1 && target.at(0).isLetter()) {
        const TShellTarget what = ClassifyShellTarget(target);
        if (what.action == TShellAction::OpenUrl)
            Fuzz::check(QUrl(what.resolved).isValid(), "an invalid URL would be opened", target);
    }
    return 0;
}
