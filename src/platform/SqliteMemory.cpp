#include "SqliteMemory.h"

#include <cstring>
#include <sodium.h>
#include <sqlite3.h>

namespace {

// SQLite's own allocator, which does the allocating; this one only wipes.
sqlite3_mem_methods g_system {};

void *wipingMalloc(int size)
{
    return g_system.xMalloc(size);
}

void wipingFree(void *block)
{
    if (block)
        sodium_memzero(block, static_cast<size_t>(g_system.xSize(block)));
    g_system.xFree(block);
}

// Never in place: the old block is copied, wiped and freed, so that no copy stays behind where the
// system's realloc would have left it.
void *wipingRealloc(void *block, int size)
{
    if (!block)
        return g_system.xMalloc(size);
    const int old = g_system.xSize(block);
    void *moved = g_system.xMalloc(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, static_cast<size_t>(old < size ? old : size));
    wipingFree(block);
    return moved;
}

int wipingSize(void *block)
{
    return g_system.xSize(block);
}

int wipingRoundup(int size)
{
    return g_system.xRoundup(size);
}

int wipingInit(void *)
{
    return g_system.xInit(g_system.pAppData);
}

void wipingShutdown(void *)
{
    g_system.xShutdown(g_system.pAppData);
}

bool installOnce()
{
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_system) != SQLITE_OK || !g_system.xMalloc)
        return false;
    sqlite3_mem_methods wiping {
        wipingMalloc, wipingFree, wipingRealloc, wipingSize, wipingRoundup, wipingInit, wipingShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &wiping) == SQLITE_OK;
}

// Before main(): before anything of the program's can open a database.
const bool g_installed = installOnce();

} // namespace

bool SqliteMemory::install()
{
    return g_installed;
}
