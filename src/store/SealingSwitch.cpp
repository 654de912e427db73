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
    const bool wasActive = m_store.sealing().active();
    m_store.sealing().setKey(SealingKey::generate(password, parameters()));
    try {
        rewrite();
    } catch (...) {
        // The files are as they were; under a new key a later save would seal one of them under
        // another key than the other. Without a key, and without the password's form, saves are
        // refused until the next start opens the files again.
        m_store.sealing().clear();
        if (wasActive) {
            m_store.pWakeupPass = DataSealing::passwordNotKept();
        }
        throw;
    }
    m_store.pWakeupPass = DataSealing::passwordNotKept();
}

void SealingSwitch::unseal(const QString &wakeupCipher)
{
    m_store.sealing().clear();
    m_store.pWakeupPass = wakeupCipher;
    try {
        rewrite();
    } catch (...) {
        m_store.pWakeupPass = DataSealing::passwordNotKept();
        throw;
    }
}

void SealingSwitch::rewrite()
{
    DataFiles(m_store, m_files).rewrite();
    m_store.SetModifyFlag(0, false);
    try {
        TIniFile ini(m_settings.pIniFileName);
        m_settings.RewriteFtpPassword(ini, m_store);
    } catch (const QuilletError &) {
        // The settings file is written again at the end of the program.
    }
}
