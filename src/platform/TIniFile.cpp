#include "TIniFile.h"

#include "AnsiCodePage.h"
#include "LinkedFile.h"
#include "QuilletError.h"
#include "ReplacingFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Debian's SimpleIni.h keeps its template bodies behind SI_IMPLEMENTATION; this is the one file that
// uses it, so it instantiates what it needs here instead of linking libsimpleini.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

// CSimpleIniA compares names without regard to case. Multi-key mode is on only so that a key written
// twice by hand reads as its first occurrence, as Windows does; every write replaces all occurrences.
class TIniFileData
{
public:
    TIniFileData()
        : ini(false, true, false)
    {
        ini.SetSpaces(false);
    }

    CSimpleIniA ini;
};

namespace {

QString nativePath(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

[[noreturn]] void throwReadError(const QString &fileName, const QString &reason)
{
    throw QuilletError(QStringLiteral("設定ファイル「%1」を読み込めません（%2）。").arg(nativePath(fileName), reason));
}

[[noreturn]] void throwWriteError(const QString &fileName, int error)
{
    throw QuilletError(QStringLiteral("設定ファイル「%1」に書き込めません（%2）。")
                           .arg(nativePath(fileName), QString::fromLocal8Bit(std::strerror(error))));
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QString unquote(const QString &value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A line break would end the value and start a line of its own in the file.
QString quoteForFile(QString value)
{
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    if (value.isEmpty())
        return value;
    const bool wouldBeTrimmed = isBlank(value.front()) || isBlank(value.back());
    const bool wouldBeUnquoted = value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    if (wouldBeTrimmed || wouldBeUnquoted)
        return u'"' + value + u'"';
    return value;
}

// A line that opens a section name without closing it is skipped by the parser, but the keys
// after it would then land in a section named after the rest of the text, which no write keeps.
// Made a comment, the line is kept in the file and the keys after it stay in the section before.
void commentOutBrokenSectionLines(QString &text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        qsizetype first = start;
        while (first < end && isBlank(text[first]))
            ++first;
        if (first < end && text[first] == u'[' && !QStringView(text).mid(first, end - first).contains(u']')) {
            text.insert(first, u';');
            ++end;
        }
        start = end + 1;
    }
}

std::string toIni(const QString &text)
{
    return text.toStdString();
}

// A settings file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

// The settings file's bytes, or nothing when there is no file. Only a regular file of a sane size
// is read: a FIFO would block the start for ever and a link to a device could read without end.
std::optional<QByteArray> readSettingsBytes(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Not blocking: opening a FIFO waits for a writer otherwise.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throwReadError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throwReadError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        throwReadError(fileName, QStringLiteral("通常のファイルではありません"));
    if (st.st_size > kMaxSettingsBytes)
        throwReadError(fileName, QStringLiteral("設定ファイルとしては大きすぎます"));
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwReadError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > kMaxSettingsBytes) // it grew while read
            throwReadError(fileName, QStringLiteral("設定ファイルとしては大きすぎます"));
    }
    return bytes;
}

// Whatever moment the program dies, the settings file is either the old one or the new one.
void replaceFile(const QString &fileName, const QByteArray &bytes)
{
    // A symbolic link is followed, so the link itself stays.
    const QString target = QFileInfo(LinkedFile::target(fileName)).absoluteFilePath();
    const QByteArray targetPath = QFile::encodeName(target);

    // The read-only mark counts as on Windows, for every user: without any write bit the file stays.
    struct stat st;
    if (::stat(targetPath.constData(), &st) == 0) {
        if ((st.st_mode & 0222) == 0 || ::access(targetPath.constData(), W_OK) != 0)
            throwWriteError(fileName, EACCES);
    } else if (errno != ENOENT) {
        throwWriteError(fileName, errno);
    }

    int error = 0;
    ReplacingFileWriter writer(target, error);
    if (error == 0)
        error = writer.writeBytes(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (error == 0)
        error = writer.put();
    if (error != 0)
        throwWriteError(fileName, error);
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
    : m_fileName(fileName)
{
}

TIniFile::~TIniFile() = default;

TIniFileData &TIniFile::data() const
{
    return m_data ? *m_data : reload();
}

TIniFileData &TIniFile::reload() const
{
    m_data.reset();
    auto fresh = std::make_unique<TIniFileData>();
    if (const std::optional<QByteArray> read = readSettingsBytes(m_fileName)) {
        const QByteArray &bytes = *read;
        // A NUL byte would end the text for the parser, and the next write would then drop every
        // line after it: it is read as nothing.
        QString unicode = AnsiCodePage::toUnicode(bytes);
        unicode.remove(QChar(u'\0'));
        commentOutBrokenSectionLines(unicode);
        const std::string text = toIni(unicode);
        if (fresh->ini.LoadData(text) < 0)
            throwReadError(m_fileName, QStringLiteral("out of memory"));
    }
    m_data = std::move(fresh);
    return *m_data;
}

void TIniFile::save()
{
    std::string text;
    if (m_data->ini.Save(text, false) < 0) {
        m_data.reset();
        throwWriteError(m_fileName, ENOMEM);
    }
    try {
        replaceFile(m_fileName, AnsiCodePage::fromUnicode(QString::fromStdString(text)));
    } catch (...) {
        // What is in memory was not written: the next read sees the file as it is.
        m_data.reset();
        throw;
    }
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const char *value = data().ini.GetValue(toIni(section).c_str(), toIni(ident).c_str(), nullptr);
    return value ? unquote(QString::fromUtf8(value)) : defaultValue;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    return parseInteger(ReadString(section, ident, QString())).value_or(defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    const std::optional<int> value = parseInteger(ReadString(section, ident, QString()));
    return value ? *value != 0 : defaultValue;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    reload().ini.SetValue(
        toIni(section).c_str(), toIni(ident).c_str(), toIni(quoteForFile(value)).c_str(), nullptr, true);
    save();
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return data().ini.GetSectionSize(toIni(section).c_str()) > 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return data().ini.GetValue(toIni(section).c_str(), toIni(ident).c_str(), nullptr) != nullptr;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    CSimpleIniA::TNamesDepend keys;
    data().ini.GetAllKeys(toIni(section).c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const CSimpleIniA::Entry &key : keys)
        result.append(QString::fromUtf8(key.pItem));
    return result;
}

QStringList TIniFile::ReadSections() const
{
    CSimpleIniA::TNamesDepend sections;
    data().ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const CSimpleIniA::Entry &section : sections) {
        if (data().ini.GetSectionSize(section.pItem) > 0)
            result.append(QString::fromUtf8(section.pItem));
    }
    return result;
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    if (reload().ini.Delete(toIni(section).c_str(), toIni(ident).c_str()))
        save();
}

void TIniFile::EraseSection(const QString &section)
{
    if (reload().ini.Delete(toIni(section).c_str(), nullptr))
        save();
}

std::optional<int> TIniFile::parseInteger(QStringView text)
{
    int base = 10;
    bool negative = false;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;

    // Hexadecimal covers all 32 bits; decimal must fit a signed 32-bit value.
    const qint64 limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    qint64 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    if (base == 16)
        return static_cast<int>(static_cast<quint32>(value));
    return static_cast<int>(negative ? -value : value);
}
