#pragma once

#include <QString>

// Files that may be symbolic links (a data folder synced elsewhere, a settings file on another
// disk): a write replaces the link's target and leaves the link as it is.
namespace LinkedFile {

// The file that a write to fileName replaces: fileName itself, or the target of a symbolic link
// (a dangling link's target, which the write creates).
QString target(const QString &fileName);
// Whether something is at fileName: a file, a folder or a symbolic link, dangling ones too.
bool present(const QString &fileName);

} // namespace LinkedFile
