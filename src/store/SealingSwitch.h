#pragma once

#include "SealedFile.h"
#include "TableFiles.h"

#include <QString>

class QuilletSettings;
class TDataModuleQuillet3;

// Turns the sealing of the data files on or off, or gives it a new key, for the options dialog:
// the store's key changes, the pair and its backups are written again in the new form as one
// crash-safe pair save (DataFiles::rewrite), and a FTP password the settings file holds is written
// again in the new form too. The caller has saved the data first.
//
// A failure raises QuilletError. Before the new form was committed the files are as they were, and
// so are the store's key and pWakeupPass: it saves as before the attempt. Past that point (a folder
// flush that failed after the files were in place) the new form stands, and so does the new key.
class SealingSwitch
{
public:
    SealingSwitch(TDataModuleQuillet3 &store, TableFiles files, QuilletSettings &settings);

    // Seals under a new key from password (with a fresh salt; also when sealing was on already,
    // after the startup password changed). The store keeps no form of the password then
    // (pWakeupPass becomes DataSealing::passwordNotKept()).
    void sealWith(const QString &password);
    // Writes the pair plain again with the startup password of this cipher text (empty: none);
    // the key is wiped.
    void unseal(const QString &wakeupCipher);

    // The cost of the new keys: SealingParameters::standard(), unless tests set a cheaper one.
    static SealingParameters parameters();
    static void setParameters(SealingParameters parameters);

private:
    void switchTo(SealingKey key, const QString &wakeupPass);
    void rewriteSettings();

    TDataModuleQuillet3 &m_store;
    TableFiles m_files;
    QuilletSettings &m_settings;
};
