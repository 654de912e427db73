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
// A failure raises QuilletError with the files as they were. Turning the sealing on, the new key
// is dropped again. A key that was replaced or cleared cannot come back without the old password:
// the store is then left without a key and without the password's form (as after a load without
// the key), so that its saves are refused until the next start opens the files again.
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
    void rewrite();

    TDataModuleQuillet3 &m_store;
    TableFiles m_files;
    QuilletSettings &m_settings;
};
