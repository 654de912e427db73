#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

class TIniFileData;

// The settings file: an INI file in CP932 with the semantics of the Windows profile functions.
//
// - Section and key names are case-insensitive; sections and keys the program does not know are
//   kept when the file is written.
// - Every Write*, DeleteKey and EraseSection goes to disk at once, so that the keys written before a
//   failure stay written. Each one re-reads the file first (another settings object may have written
//   it meanwhile) and replaces it safely: a temporary file in the same folder, flushed, renamed over
//   the old one. The file is created readable by the user only.
// - A missing file reads as empty. A file that exists but cannot be read, and any failed write
//   (a read-only file, a read-only or missing folder), raises QuilletError; a failed write leaves the
//   old file as it was.
// - Values are trimmed; a value enclosed in a pair of matching quotes (" or ') is read without them.
//   A value that would otherwise not read back unchanged is written enclosed in double quotes.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    // Decimal, or hexadecimal with a leading "0x" or "$"; text that is not such a number gives the default.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    // True when the value's integer is not 0; text that is not a number gives the default.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;

    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    // A section counts as existing when it holds at least one key, as with the Windows class.
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // The section's keys in file order.
    QStringList ReadSection(const QString &section) const;
    // The names of the sections that hold at least one key, in file order.
    QStringList ReadSections() const;

    void DeleteKey(const QString &section, const QString &ident);
    void EraseSection(const QString &section);

    // The integer reading of a profile value: decimal with an optional minus sign, or up to 32 bits of
    // hexadecimal after "0x"/"0X" or "$" (so "$FF000005" is the negative value written as -16777211).
    static std::optional<int> parseInteger(QStringView text);

private:
    TIniFileData &data() const;
    TIniFileData &reload() const;
    void save();

    QString m_fileName;
    mutable std::unique_ptr<TIniFileData> m_data;
};
