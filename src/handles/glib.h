#pragma once
// Owners for GLib, GObject and GIO handles, shared by the Linux platform and the shell.
//
// A reference comes into an owner in one of two ways, and the call site says which:
// - adopt: the call handed this reference over (a *_new, a D-Bus reply, a "transfer
//   full" getter); the owner drops it at the end and adds none;
// - ref: the pointer is borrowed (a signal argument, a getter's "transfer none"
//   result); the owner takes a reference of its own.
// An adopted floating reference (a fresh GInitiallyUnowned, a g_variant_new) is sunk, so
// an owner always holds a full one: a call that sinks its argument cannot take it from
// under the owner.
#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace noctavo {

// One reference to a GObject-derived instance; moved, never copied.
template <typename T>
class GObjectPtr {
public:
    constexpr GObjectPtr() noexcept = default;
    constexpr GObjectPtr(std::nullptr_t) noexcept {}
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) replace(std::exchange(other.object_, nullptr));
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { replace(nullptr); }

    // Takes over the reference the call that returned `object` handed to its caller.
    static GObjectPtr adopt(T* object) {
        if (object != nullptr && g_object_is_floating(object)) g_object_ref_sink(object);
        return GObjectPtr(object);
    }
    // Takes a reference of its own on an instance someone else keeps.
    static GObjectPtr ref(T* object) {
        return GObjectPtr(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }
    // g_object_ref_sink: the floating reference of a fresh GInitiallyUnowned (a widget not
    // yet packed) becomes the owner's; on any other instance this is ref().
    static GObjectPtr ref_sink(T* object) {
        return GObjectPtr(object != nullptr ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    void reset() noexcept { replace(nullptr); }
    // Hands the reference to the caller, who must drop it.
    [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }

private:
    explicit GObjectPtr(T* object) noexcept : object_(object) {}
    void replace(T* object) noexcept {
        if (T* old = std::exchange(object_, object)) g_object_unref(old);
    }

    T* object_ = nullptr;
};

template <typename T>
GObjectPtr<T> adopt_object(T* object) {
    return GObjectPtr<T>::adopt(object);
}
template <typename T>
GObjectPtr<T> ref_object(T* object) {
    return GObjectPtr<T>::ref(object);
}
template <typename T>
GObjectPtr<T> ref_sink_object(T* object) {
    return GObjectPtr<T>::ref_sink(object);
}

// Memory released with g_free: strings and the arrays GLib hands out.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
template <typename T>
using GFreePtr = std::unique_ptr<T, GFree>;
using GCharPtr = GFreePtr<gchar>;

// A NULL-terminated string array (g_strfreev).
struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// A GVariant, always held by a full reference: make owners with adopt_variant() or
// ref_variant(), which sink a floating one.
struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes over the reference the call handed over: a full one (a D-Bus reply, a value
// g_variant_get made) as it is, a floating one (a g_variant_new, a builder's end) sunk.
inline GVariantPtr adopt_variant(GVariant* value) {
    return GVariantPtr(value != nullptr ? g_variant_take_ref(value) : nullptr);
}
// Takes a reference of its own on a value someone else keeps (sinking a floating one).
inline GVariantPtr ref_variant(GVariant* value) {
    return GVariantPtr(value != nullptr ? g_variant_ref_sink(value) : nullptr);
}

// A heap iterator, as g_variant_get's "a..." with `&iter` makes one.
struct GVariantIterFree {
    void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};
using GVariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterFree>;

struct GKeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// The list's cells only: what the elements point at belongs to someone else.
struct GListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
using GListPtr = std::unique_ptr<GList, GListFree>;

struct GMainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GSourceUnref {
    void operator()(GSource* source) const { g_source_unref(source); }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceUnref>;

struct GDBusNodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A GError as text: an error the other side of a D-Bus call sent as
// "org.freedesktop.DBus.Error.Name: message", without GIO's "GDBus.Error:" wrapping; any
// other error (a local one, a D-Bus failure on this side such as no bus or a time-out)
// as its message; no error as "unknown error".
inline std::string error_text(const GError* error) {
    if (error == nullptr) return "unknown error";
    if (g_dbus_error_is_remote_error(error)) {
        GCharPtr name(g_dbus_error_get_remote_error(error));
        GErrorPtr stripped(g_error_copy(error));
        g_dbus_error_strip_remote_error(stripped.get());
        return std::string(name ? name.get() : "") + ": " + stripped->message;
    }
    return error->message;
}

// Collects a GError** out-parameter: `GErrorOut error; call(..., error.out()); if (error) ...`.
class GErrorOut {
public:
    GErrorOut() = default;
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;
    ~GErrorOut() {
        if (error_ != nullptr) g_error_free(error_);
    }

    // Where the call stores its error; a second call may reuse it only once it is empty.
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    // The message as the call wrote it, or "" when there is no error.
    const char* message() const { return error_ != nullptr ? error_->message : ""; }
    // error_text() of the error.
    std::string text() const { return error_text(error_); }

private:
    GError* error_ = nullptr;
};

// Makes `context` the thread-default one for this scope, so that what is created meanwhile
// (D-Bus proxies, signal subscriptions) delivers to it.
class ThreadDefaultContext {
public:
    explicit ThreadDefaultContext(GMainContext* context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadDefaultContext() { g_main_context_pop_thread_default(context_); }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

private:
    GMainContext* context_;
};

}  // namespace noctavo
