#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Puts new versions of several files in place as one step, each file's previous
// content becoming its backup. Whatever moment the program dies, the next recover() leaves either
// every file and backup as before the save or every one as after it, never a mix.
//
// The new versions are written beforehand to temporary files (complete and flushed). commit() then
// makes each backup-to-be as a second name of the current file (a flushed copy when the file is not
// ours alone, mode 0600), writes a small commit record naming the renames still to do, flushes it
// and the folder (the commit point), does the renames and removes the record. recover() finishes a
// save whose record is on disk and removes the leftovers of one that never reached its commit point.
// Every flush follows the rule in DurableFile.h: one that fails fails the save.
//
//     FileGroupSave save(folder + "Quillet3.cds.commit", {{data, data + ".bak", tempData}, ...});
//     save.recover();   // before writing the temporary files
//     ... write the temporary files ...
//     save.commit();
//
// Each file's temporary file and backup lie beside it; the files may lie in different folders (a
// file reached through a link to another folder), every one of which is flushed at each step.
//
// Errors are QuilletError with a text for the user. A failure before the commit point leaves every
// file as it was (the temporary files are removed); one after it (a rename refused) is finished by
// the next recover().
class FileGroupSave
{
public:
    struct Member
    {
        QString target; // the file
        QString backup; // after the save: the file's content before it (unchanged when there was no file)
        QString temp; // the new content; empty or absent: the file keeps its content
        // When set, and the file gets new content: the backup that commit() replaces is kept under
        // this name (whatever had it is removed first) instead of being removed, for the caller to
        // use again. Not part of the save: nothing is flushed for it, and a failure to keep it is no
        // failure of the save.
        QString retired = {};
    };

    // removable: other files a save of the group may remove (commitWithoutBackups); a commit record
    // may name them, so every FileGroupSave that recovers such a save must know them too.
    FileGroupSave(QString commitRecord, QList<Member> members, QStringList removable = {});

    // Finishes an interrupted save or removes what an uncommitted one left. Raises QuilletError when a
    // commit record cannot be read or its renames cannot be done; then nothing is removed.
    void recover();
    void commit();
    // As commit(), but no file's previous content is kept: in the same step every member's backup and
    // every removable file is removed. For new versions whose previous content must not stay behind
    // in any form (files written in another form than before).
    void commitWithoutBackups();

    // The file whose content becomes target once a pending commit record is carried out: a
    // temporary file of a save that passed its commit point, or target itself. For reading what
    // was saved when the record cannot be carried out (a read-only folder).
    QString pendingContentOf(const QString &target) const;

    const QString &commitRecord() const { return m_record; }
    // True once commit() has passed its commit point: the temporary files then belong to the save
    // that the next recover() finishes, and must stay.
    bool committed() const { return m_committed; }

private:
    struct Step
    {
        QByteArray kind;
        QString from;
        QString to; // empty for a removal
    };
    QList<Step> readRecord() const;
    void discardLeftovers();
    void removeNewBackups();
    void syncFolders() const;
    void commit(bool keepBackups);

    QString m_record;
    QList<Member> m_members;
    QStringList m_removable;
    bool m_committed = false;
};
