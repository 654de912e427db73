/*
 * Resolves symbolic links for writes and counts dangling ones as present.
 */
#include "LinkedFile.h"

#include <QFileInfo>

QString LinkedFile::target(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isSymLink())
        return fileName;
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A dangling link has no canonical path; its own target is taken, one step only.
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? fileName : target;
}

bool LinkedFile::present(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.exists() || info.isSymLink();
}
