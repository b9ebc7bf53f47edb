/*
 * Keeps running counts of bus name owner changes, fed by one signal subscription per name. The
 * constructor ties the subscriptions to a private main context, and on_owner_changed() raises the
 * counts while pump() runs that context. The counts are therefore only as fresh as the last
 * pump().
 */
#include "platform/linux/name_owner_watch.h"

namespace noctavo::platform {

NameOwnerWatch::NameOwnerWatch(GDBusConnection* connection, const std::vector<const char*>& names)
    : connection_(ref_object(connection)), context_(g_main_context_new()) {
    for (const char* name : names) names_.push_back(Watched{name});
    // Deliveries go to the context that is the thread's default when subscribing.
    ThreadDefaultContext scope(context_.get());
    // The name filters on the signal's first argument. The callback gets `this`, so the watch must
    // stay at its address while subscribed.
    for (Watched& watched : names_) {
        watched.subscription = g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            watched.name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, this, nullptr);
    }
}

NameOwnerWatch::~NameOwnerWatch() {
    // Deliveries still queued in the context are dropped with it, never dispatched: only
    // pump() iterates it.
    for (const Watched& watched : names_) g_dbus_connection_signal_unsubscribe(connection_.get(), watched.subscription);
}

void NameOwnerWatch::pump() {
    // FALSE keeps an iteration from waiting; the loop ends once nothing was dispatched.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
}

std::uint64_t NameOwnerWatch::changes(std::string_view name) const {
    for (const Watched& watched : names_) {
        if (watched.name == name) return watched.changes;
    }
    return 0;
}

void NameOwnerWatch::on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant* parameters, gpointer self) {
    auto* watch = static_cast<NameOwnerWatch*>(self);
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    // The & formats lend pointers into `parameters`, so nothing here is freed.
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    for (Watched& watched : watch->names_) {
        if (watched.name != name) continue;
        ++watched.changes;
        // An empty new owner means the name was given up. A loss followed by a return adds 2 to
        // `changes` but 1 to `appearances_`.
        if (*new_owner != '\0') ++watch->appearances_;
    }
}

}  // namespace noctavo::platform
