#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>
#include <optional>

// The version information of an executable, as the about box reads it: a translation table and one
// string table per translation. This program carries its own block, compiled in from the build's
// project version; other files carry none.
struct VersionInfoBlock
{
    // The "\VarFileInfo\Translation" entries: language in the low 16 bits, code page in the high 16.
    QList<quint32> Translation;
    // String tables by sub-block name ("041103A4": language, then code page, upper-case hex digits).
    QMap<QString, QMap<QString, QString>> StringFileInfo;

    // The value under "\StringFileInfo\<sub-block>\<key>"; nullopt when the path names no value.
    std::optional<QString> QueryString(const QString &subBlock) const;
};

// The version information of the file; nullopt when it has none (only the running program has one).
std::optional<VersionInfoBlock> GetFileVersionInfo(const QString &filePath);

// The block compiled into this program.
VersionInfoBlock CompiledVersionInfo();

// Replaces this program's block for the rest of the run, or restores the compiled one (nullopt).
// A replacement without a value stands for an executable without version information.
void OverrideVersionInfo(std::optional<std::optional<VersionInfoBlock>> block);
