#include "ProgramContext.h"

namespace {

ProgramContext *g_current = nullptr;

} // namespace

ProgramContext::ProgramContext()
    : m_previous(g_current)
{
    if (m_previous) {
        appFolder = m_previous->appFolder;
        trayAvailable = m_previous->trayAvailable;
        busAddress = m_previous->busAddress;
    }
    g_current = this;
}

ProgramContext::~ProgramContext()
{
    // Contexts usually end in the reverse order of their start; one that ends out of order leaves
    // the chain without itself.
    if (g_current == this) {
        g_current = m_previous;
        return;
    }
    for (ProgramContext *later = g_current; later; later = later->m_previous) {
        if (later->m_previous == this) {
            later->m_previous = m_previous;
            return;
        }
    }
}

ProgramContext &ProgramContext::current()
{
    if (g_current)
        return *g_current;
    static ProgramContext process;
    return process;
}
