#include "SealingSwitch.h"

#include "DataFiles.h"
#include "DataSealing.h"
#include "QuilletError.h"
#include "QuilletSettings.h"
#include "SealedFile.h"
#include "TIniFile.h"
#include "UnitDataModuleQuillet3.h"

#include <optional>

namespace {

std::optional<SealingParameters> &chosenParameters()
{
    static std::optional<SealingParameters> chosen;
    return chosen;
}

} // namespace

SealingParameters SealingSwitch::parameters()
{
    return chosenParameters().value_or(SealingParameters::standard());
}

void SealingSwitch::setParameters(SealingParameters parameters)
{
    chosenParameters() = parameters;
}

SealingSwitch::SealingSwitch(TDataModuleQuillet3 &store, TableFiles files, QuilletSettings &settings)
    : m_store(store)
    , m_files(std::move(files))
    , m_settings(settings)
{
}

void SealingSwitch::sealWith(const QString &password)
{
    SealingKey key = SealingKey::generate(password, parameters());
    switchTo(std::move(key), DataSealing::passwordNotKept());
}

void SealingSwitch::unseal(const QString &wakeupCipher)
{
    switchTo(SealingKey(), wakeupCipher);
}

void SealingSwitch::switchTo(SealingKey key, const QString &wakeupPass)
{
    // The old key and password stay at hand until the new form has been committed: a rewrite that
    // failed before that leaves the files as they were, and the store saves them as before.
    SealingKey oldKey = m_store.sealing().take();
    const QString oldWakeupPass = m_store.pWakeupPass;
    m_store.sealing().setKey(std::move(key));
    m_store.pWakeupPass = wakeupPass;
    DataFiles files(m_store, m_files);
    try {
        files.rewrite();
    } catch (...) {
        if (!files.committed()) {
            m_store.sealing().setKey(std::move(oldKey));
            m_store.pWakeupPass = oldWakeupPass;
        }
        throw;
    }
    oldKey.clear();
    rewriteSettings();
}

void SealingSwitch::rewriteSettings()
{
    m_store.SetModifyFlag(0, false);
    try {
        TIniFile ini(m_settings.pIniFileName);
        m_settings.RewriteFtpPassword(ini, m_store);
    } catch (const QuilletError &) {
        // The settings file is written again at the end of the program.
    }
}
