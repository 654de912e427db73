// Loading the archiver library by name, and the registered notification numbers.

#include "SevenZip.h"

#include "SevenZipEngine.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <optional>

namespace {

// Hands out the archiver library as a table of function pointers, the way a platform loader would,
// and gives each named notification one process-wide event number. LoadLibrary looks in the test
// replacements first, then at the built-in name, and counts only built-in loads. FreeLibrary
// undoes that count and clears the engine's owner when it reaches zero. This mutex guards both
// tables and the count.
QMutex g_mutex;
QHash<QString, QEvent::Type> g_messages;
// Libraries replaced for a test; a name not here loads what the process has built in.
QHash<QString, const ArchiverLibrary::Exports *> g_overrides;
int g_builtInUsers = 0;

const QString kBuiltInName = QStringLiteral("7-zip32.dll");

} // namespace

QEvent::Type RegisterWindowMessage(const QString &name)
{
    QMutexLocker lock(&g_mutex);
    const auto it = g_messages.constFind(name);
    if (it != g_messages.constEnd())
        return *it;
    // registerEventType gives a new number on each call, so the first one is kept for later
    // requests.
    const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    g_messages.insert(name, type);
    return type;
}

namespace ArchiverLibrary {

const Exports &BuiltInSevenZip()
{
    // Filled by position: the two version functions share a type, so swapping them would still
    // compile.
    static const Exports exports {
        &SevenZipEngine::SevenZip,
        &SevenZipEngine::SevenZipSetOwnerWindow,
        &SevenZipEngine::SevenZipGetVersion,
        &SevenZipEngine::SevenZipGetSubVersion,
    };
    return exports;
}

Module LoadLibrary(const QString &name)
{
    QMutexLocker lock(&g_mutex);
    const auto it = g_overrides.constFind(name.toLower());
    if (it != g_overrides.constEnd())
        return *it;
    if (name.compare(kBuiltInName, Qt::CaseInsensitive) != 0)
        return nullptr;
    ++g_builtInUsers;
    return &BuiltInSevenZip();
}

void FreeLibrary(Module module)
{
    if (module != &BuiltInSevenZip())
        return;
    // Here g_mutex is taken before the engine's owner mutex; keep that order. After two loads, the
    // first release leaves the owner set.
    QMutexLocker lock(&g_mutex);
    if (g_builtInUsers > 0 && --g_builtInUsers == 0)
        SevenZipEngine::SevenZipSetOwnerWindow(nullptr); // an unloaded library keeps no owner
}

QFunctionPointer GetProcAddress(Module module, const char *name)
{
    if (!module)
        return nullptr;
    if (std::strcmp(name, "SevenZip") == 0)
        return reinterpret_cast<QFunctionPointer>(module->SevenZip);
    if (std::strcmp(name, "SevenZipSetOwnerWindow") == 0)
        return reinterpret_cast<QFunctionPointer>(module->SevenZipSetOwnerWindow);
    if (std::strcmp(name, "SevenZipGetVersion") == 0)
        return reinterpret_cast<QFunctionPointer>(module->SevenZipGetVersion);
    if (std::strcmp(name, "SevenZipGetSubVersion") == 0)
        return reinterpret_cast<QFunctionPointer>(module->SevenZipGetSubVersion);
    return nullptr;
}

void SetLibrary(const QString &name, const Exports *exports)
{
    // Only the pointer is stored, so the table must outlive its use.
    QMutexLocker lock(&g_mutex);
    g_overrides.insert(name.toLower(), exports);
}

void ResetLibraries()
{
    QMutexLocker lock(&g_mutex);
    g_overrides.clear();
}

} // namespace ArchiverLibrary
