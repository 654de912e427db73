#pragma once

#include "TableFiles.h"

#include <QString>
#include <QStringList>

// The backups of the table files when the files themselves are gone (moved away, lost, restored by
// hand): the start offers them before it would show the sample data or an empty list, and puts
// them back as the table files on the user's word. The backups stay as they are.
//
//     const TableBackups backups(files);
//     if (backups.offered() && ask(backups.question()))
//         backups.restore();
//
// Errors are QuilletError with a text for the user.
class TableBackups
{
public:
    explicit TableBackups(TableFiles files);

    // The backups of the table files that are missing (list file first), offered only when the data
    // file is missing and has a backup; empty otherwise.
    QStringList restorable() const;
    bool offered() const { return !restorable().isEmpty(); }
    // The question to the user, naming the backups and when each was saved.
    QString question() const;
    // Copies each restorable backup into place of its missing file, all as one step.
    void restore() const;

private:
    TableFiles m_files;
};
