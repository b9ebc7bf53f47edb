#pragma once
// Counts the owner changes of a few well-known names on one bus connection, so that
// whoever holds something a service granted can tell whether that service is still the
// one that runs: a service that goes away drops what it granted, and one that comes back
// knows nothing of it.
//
// The bus's NameOwnerChanged signals go to a main context of the watch's own that
// nothing iterates in the background; `pump` dispatches what has arrived, on the caller's
// thread. No thread and no timer, so an idle program does no work for the watch. Not
// thread-safe: the owner serialises every call, destruction included.
#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handles/glib.h"

namespace noctavo::platform {

class NameOwnerWatch {
public:
    // Subscribes at once: every change the bus reports after calls made later on
    // `connection` is seen, since the bus handles one connection's messages in order.
    NameOwnerWatch(GDBusConnection* connection, const std::vector<const char*>& names);
    ~NameOwnerWatch();
    NameOwnerWatch(const NameOwnerWatch&) = delete;
    NameOwnerWatch& operator=(const NameOwnerWatch&) = delete;

    // Dispatches the changes that have arrived.
    void pump();
    // How often `name` changed owner (went away, or came) so far; 0 for a name not watched.
    std::uint64_t changes(std::string_view name) const;
    // How often any of the names got a new owner so far.
    std::uint64_t appearances() const { return appearances_; }

private:
    struct Watched {
        std::string name;
        std::uint64_t changes = 0;
        guint subscription = 0;
    };
    static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self);

    GObjectPtr<GDBusConnection> connection_;
    GMainContextPtr context_;
    std::vector<Watched> names_;
    std::uint64_t appearances_ = 0;
};

}  // namespace noctavo::platform
