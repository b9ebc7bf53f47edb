#pragma once
// Owners for the Win32 handles the program uses: each closes its handle exactly once, with
// the call that handle needs, and can be moved but not copied.
#include <windows.h>

#include <objbase.h>
#include <setupapi.h>

#include <utility>

namespace noctavo {

// Traits: the empty value, whether a value holds something, and how to close it.
template <typename Traits>
class Win32Owner {
public:
    using value_type = typename Traits::value_type;

    Win32Owner() = default;
    explicit Win32Owner(value_type value) : value_(value) {}
    Win32Owner(Win32Owner&& other) noexcept : value_(std::exchange(other.value_, Traits::empty())) {}
    Win32Owner& operator=(Win32Owner&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, Traits::empty()));
        return *this;
    }
    Win32Owner(const Win32Owner&) = delete;
    Win32Owner& operator=(const Win32Owner&) = delete;
    ~Win32Owner() { reset(); }

    value_type get() const { return value_; }
    explicit operator bool() const { return Traits::holds(value_); }
    // Gives the value up without closing it.
    value_type release() { return std::exchange(value_, Traits::empty()); }
    void reset(value_type value = Traits::empty()) {
        const value_type old = std::exchange(value_, value);
        if (Traits::holds(old)) Traits::close(old);
    }

private:
    value_type value_ = Traits::empty();
};

// Kernel objects (processes, threads, files, pipes, events, snapshots). Some calls
// return null on failure and others INVALID_HANDLE_VALUE; neither is closed.
struct KernelHandleTraits {
    using value_type = HANDLE;
    static HANDLE empty() { return nullptr; }
    static bool holds(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
using UniqueHandle = Win32Owner<KernelHandleTraits>;

// A directory search of FindFirstFileW.
struct FindHandleTraits {
    using value_type = HANDLE;
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static bool holds(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { FindClose(h); }
};
using UniqueFindHandle = Win32Owner<FindHandleTraits>;

// A device information set of the setup API.
struct DeviceInfoListTraits {
    using value_type = HDEVINFO;
    static HDEVINFO empty() { return INVALID_HANDLE_VALUE; }
    static bool holds(HDEVINFO h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HDEVINFO h) { SetupDiDestroyDeviceInfoList(h); }
};
using UniqueDeviceInfoList = Win32Owner<DeviceInfoListTraits>;

// A window; destroying must happen on the thread that created it.
struct WindowTraits {
    using value_type = HWND;
    static HWND empty() { return nullptr; }
    static bool holds(HWND h) { return h != nullptr; }
    static void close(HWND h) { DestroyWindow(h); }
};
using UniqueWindow = Win32Owner<WindowTraits>;

// Memory the system allocated with LocalAlloc (FormatMessageW's buffer).
template <typename T>
struct LocalMemoryTraits {
    using value_type = T*;
    static T* empty() { return nullptr; }
    static bool holds(T* p) { return p != nullptr; }
    static void close(T* p) { LocalFree(p); }
};
template <typename T>
using UniqueLocalMemory = Win32Owner<LocalMemoryTraits<T>>;

// Memory the system allocated with CoTaskMemAlloc (known-folder paths).
template <typename T>
struct CoTaskMemoryTraits {
    using value_type = T*;
    static T* empty() { return nullptr; }
    static bool holds(T* p) { return p != nullptr; }
    static void close(T* p) { CoTaskMemFree(p); }
};
template <typename T>
using UniqueCoTaskMemory = Win32Owner<CoTaskMemoryTraits<T>>;

}  // namespace noctavo
