/*
 * Keeps a window in or out of the task bar by adding or removing one atom in its X11 window state.
 * setShown() records the wish and applies it at once only to a visible window; for a hidden one
 * the event filter applies it at the next Show event. Both paths meet in apply(), which sends a
 * request to the window manager for a mapped window and edits the property itself for an unmapped
 * one.
 */
#include "TaskbarEntry.h"

#include <QEvent>
#include <QList>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create an unknown atom, so XCB_ATOM_NONE comes back only when the
    // request fails. The call waits for the server's reply.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t *x11Connection()
{
    // On a platform other than X11 the interface is null, and apply() then returns without doing
    // anything.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

TaskbarEntry::TaskbarEntry(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

void TaskbarEntry::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (m_window && m_window->isVisible())
        apply(true);
}

bool TaskbarEntry::eventFilter(QObject *watched, QEvent *event)
{
    // Show comes before the window is mapped: the state then goes straight into its property.
    if (watched == m_window && event->type() == QEvent::Show && !m_shown)
        apply(false);
    // The event is only observed; returning true would keep it from the window.
    return false;
}

void TaskbarEntry::apply(bool mapped)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !m_window)
        return;
    // winId() creates the native window if there is none yet, so there is something to carry the
    // property.
    const auto window = xcb_window_t(m_window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    if (mapped) {
        // A mapped window asks the window manager (EWMH _NET_WM_STATE client message).
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = state;
        message.data.data32[0] = m_shown ? 0 : 1; // remove : add
        message.data.data32[1] = skip;
        message.data.data32[3] = 1; // from an application
        // The message goes to the root window, where the window manager listens with the
        // substructure masks.
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_send_event(connection, 0, screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message));
    } else {
        // An unmapped one carries it in its property, beside the states Qt puts there itself.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        QList<xcb_atom_t> atoms;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            // The length is in bytes and an atom takes four: 8 bytes are two atoms.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                atoms << values[i];
        }
        std::free(reply);
        // Removing it first keeps the atom from being listed twice.
        atoms.removeAll(skip);
        if (!m_shown)
            atoms << skip;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
            uint32_t(atoms.size()), atoms.constData());
    }
    // xcb buffers requests; without the flush the change could wait there unsent.
    xcb_flush(connection);
}
