#pragma once
// Owners for GLib and GObject pointers: "adopt the reference I was handed" is the
// constructor; taking a new reference is spelled out with ref().
#include <glib-object.h>

#include <memory>

namespace noctavo::shell {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObjectPtr<T> ref(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// For GError** out-parameters: `GErrorOut err; call(..., err.out()); if (err) ...`.
class GErrorOut {
public:
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const { return error_ ? error_->message : ""; }
    const GError* get() const { return error_; }
    ~GErrorOut() {
        if (error_) g_error_free(error_);
    }
    GErrorOut() = default;
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;

private:
    GError* error_ = nullptr;
};

}  // namespace noctavo::shell
