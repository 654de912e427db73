/*
 * Answers version queries for the running program alone, from constants compiled in rather than
 * from the file's contents. GetFileVersionInfo matches the path, then returns the override if one
 * is set, else the compiled block. Callers search their own copy with QueryString, so a later
 * override does not change it.
 */
#include "VersionInfo.h"

#include "VersionResource.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The outer level says whether an override is set, the inner one whether it holds a block.
std::optional<std::optional<VersionInfoBlock>> g_override;

QString hex4(quint32 value)
{
    return QStringLiteral("%1").arg(value & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::optional<QString> VersionInfoBlock::QueryString(const QString &subBlock) const
{
    // Skipping empty parts drops the leading backslash: "\StringFileInfo\041103A4\FileVersion"
    // gives three parts, "\VarFileInfo\Translation" two and so nullopt.
    const QStringList parts = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts.at(0).compare(QLatin1String("StringFileInfo"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Sub-block and key names are case-insensitive, as the resource format has them.
    for (auto table = StringFileInfo.cbegin(); table != StringFileInfo.cend(); ++table) {
        if (table.key().compare(parts.at(1), Qt::CaseInsensitive) != 0)
            continue;
        for (auto value = table->cbegin(); value != table->cend(); ++value) {
            // A key present but unfilled returns an empty string, not nullopt.
            if (value.key().compare(parts.at(2), Qt::CaseInsensitive) == 0)
                return value.value();
        }
    }
    return std::nullopt;
}

VersionInfoBlock CompiledVersionInfo()
{
    VersionInfoBlock block;
    block.Translation = {QUILLET_VERSION_LANGUAGE | (QUILLET_VERSION_CODEPAGE << 16)};
    // The name puts the language first, though Translation holds it in the low half: 0x0411 and
    // 0x03A4 give "041103A4" but 0x03A40411.
    const QString table = hex4(QUILLET_VERSION_LANGUAGE) + hex4(QUILLET_VERSION_CODEPAGE);
    // The standard keys the program does not fill stay empty, as in any version resource.
    block.StringFileInfo[table] = {
        {QStringLiteral("Comments"), QString()},
        {QStringLiteral("CompanyName"), QString()},
        {QStringLiteral("FileDescription"), QString()},
        {QStringLiteral("FileVersion"), QStringLiteral(QUILLET_FILE_VERSION)},
        {QStringLiteral("InternalName"), QString()},
        {QStringLiteral("LegalCopyright"), QStringLiteral(QUILLET_LEGAL_COPYRIGHT)},
        {QStringLiteral("LegalTrademarks"), QString()},
        {QStringLiteral("OriginalFilename"), QString()},
        {QStringLiteral("ProductName"), QString()},
        {QStringLiteral("ProductVersion"), QStringLiteral(QUILLET_PRODUCT_VERSION)},
        {QStringLiteral("Contact"), QStringLiteral(QUILLET_CONTACT)},
    };
    return block;
}

std::optional<VersionInfoBlock> GetFileVersionInfo(const QString &filePath)
{
    const QFileInfo file(filePath);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    // Canonical paths let a symbolic link to the program match. They are empty for missing files,
    // hence the separate existence test.
    if (!file.exists() || file.canonicalFilePath() != self.canonicalFilePath())
        return std::nullopt;
    if (g_override)
        return *g_override;
    return CompiledVersionInfo();
}

void OverrideVersionInfo(std::optional<std::optional<VersionInfoBlock>> block)
{
    g_override = std::move(block);
}
