// The settings-file reader over any bytes: it reads without crashing, and a write afterwards keeps
// every section and key it could read, with the value as CP932 holds it.

#include "AnsiCodePage.h"
#include "FuzzSupport.h"
#include "QuilletError.h"
#include "TIniFile.h"

#include <QFile>
#include <QMap>

namespace {

// Going to CP932 and back replaces what the code page lacks, so text read before the write and
// text read from the rewritten file compare on equal terms.
QString asCp932Holds(const QString &text)
{
    return AnsiCodePage::toUnicode(AnsiCodePage::fromUnicode(text));
}

// Sections, keys and values as CP932 holds them; names in lower case, as they compare.
using Contents = QMap<QString, QMap<QString, QString>>;

// Names that become equal after conversion and lower-casing share one slot, and the first value
// read stays, so a later duplicate does not replace it. Sections that become equal are merged the
// same way.
Contents readAll(const TIniFile &ini)
{
    Contents out;
    for (const QString &section : ini.ReadSections()) {
        auto &keys = out[asCp932Holds(section).toLower()];
        // The integer and boolean readers run on every listed key, whatever its text, and their
        // results are dropped.
        for (const QString &key : ini.ReadSection(section)) {
            const QString name = asCp932Holds(key).toLower();
            // The default is a marker, so a key that is listed but cannot be found does not look
            // like one with an empty value.
            if (!keys.contains(name))
                keys.insert(name, asCp932Holds(ini.ReadString(section, key, QStringLiteral("\x01missing"))));
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = Fuzz::workDir() + QStringLiteral("/Quillet3.ini");
    Fuzz::writeFile(file, QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));

    const QString probeSection = QStringLiteral("FuzzProbe");
    const QString probeKey = QStringLiteral("Written");
    Contents before;
    {
        // The contents are recorded before the write, and the block ends this object's life before
        // the file is opened again.
        TIniFile ini(file);
        before = readAll(ini);
        try {
            ini.WriteString(probeSection, probeKey, QStringLiteral("値 1"));
        } catch (const QuilletError &e) {
            Fuzz::fail("a write to a readable settings file failed", e.message());
        }
    }
    TIniFile again(file);
    // With an empty default, a lost value fails here too. The text has a kanji and a blank, so
    // both have to survive the file.
    Fuzz::check(again.ReadString(probeSection, probeKey, QString()) == QStringLiteral("値 1"), "the value written does not read back");
    const Contents after = readAll(again);
    // The comparison goes one way: what was read before must still be there, while additions such
    // as the probe are accepted.
    for (auto s = before.cbegin(); s != before.cend(); ++s) {
        for (auto k = s->cbegin(); k != s->cend(); ++k) {
            // The input may already hold the probe key, whose value the write replaces. Both names
            // are lowered because readAll stores them that way.
            if (s.key() == probeSection.toLower() && k.key() == probeKey.toLower())
                continue;
            const QString where = QStringLiteral("[%1] %2").arg(s.key(), k.key());
            const auto section = after.constFind(s.key());
            // check does not return on failure, so section, and key after it, can be dereferenced.
            Fuzz::check(section != after.cend(), "a write lost a section", where);
            const auto key = section->constFind(k.key());
            Fuzz::check(key != section->cend(), "a write lost a key", where);
            Fuzz::check(*key == k.value(), "a write changed a value",
                        where + QStringLiteral(": '%1' -> '%2'").arg(k.value(), *key));
        }
    }
    QFile::remove(file);
    return 0;
}
