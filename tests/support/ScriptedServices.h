#pragma once

#include "DialogService.h"
#include "Shell.h"

// The dialog service (message boxes, file prompts) and, asked for, the shell answered from their
// scripts while it lives, with empty records and queues on the way in and on the way out; then
// each is as scripted as it was before. A fixture holds one as a member declared before its
// windows, so that it outlives them; a test holds one for its own stretch. Either way the reset
// happens however the test ends, an assertion that returns early included.
class ScriptedServices
{
public:
    enum Service { Dialogs = 1, Shell = 2, DialogsAndShell = Dialogs | Shell };

    explicit ScriptedServices(Service services = Dialogs)
        : m_services(services)
        , m_dialogsWere(DialogService::script().isScripted())
        , m_shellWas(ShellService::script().isScripted())
    {
        if (m_services & Dialogs) {
            DialogService::script().setScripted(true);
            DialogService::script().clear();
        }
        if (m_services & Shell) {
            ShellService::script().setScripted(true);
            ShellService::script().clear();
        }
    }

    ~ScriptedServices()
    {
        if (m_services & Dialogs) {
            DialogService::script().clear();
            DialogService::script().setScripted(m_dialogsWere);
        }
        if (m_services & Shell) {
            ShellService::script().clear();
            ShellService::script().setScripted(m_shellWas);
        }
    }

    ScriptedServices(const ScriptedServices &) = delete;
    ScriptedServices &operator=(const ScriptedServices &) = delete;

private:
    Service m_services;
    bool m_dialogsWere;
    bool m_shellWas;
};
