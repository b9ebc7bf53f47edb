#pragma once
// What a packaged install's autostart needs of the Windows Runtime itself: the package
// identity test, an apartment for the calling thread, strings, and the statics of a
// runtime class. The system's is found in combase.dll at run time, so the program starts
// where the runtime is missing; tests hand in a stand-in of their own that serves fakes of
// the interfaces in startup_task_abi.h.
#include <windows.h>

#include <hstring.h>

#include <memory>
#include <string_view>

namespace noctavo::platform {

// The package identity test's answer for a process without a package (APPMODEL_ERROR_NO_PACKAGE).
inline constexpr LONG kNoPackageAnswer = 15700;

class WinRtRuntime {
public:
    virtual ~WinRtRuntime() = default;

    // GetCurrentPackageFullName's answer for an empty buffer: ERROR_INSUFFICIENT_BUFFER
    // exactly when the process has a package identity.
    virtual LONG package_name_probe() = 0;

    // The multithreaded apartment on the calling thread (RoInitialize), left again by
    // leave_apartment when entering succeeded.
    virtual HRESULT enter_apartment() = 0;
    virtual void leave_apartment() = 0;

    // A runtime string holding a copy of `text`; freed by delete_string.
    virtual HRESULT create_string(std::wstring_view text, HSTRING* string) = 0;
    virtual void delete_string(HSTRING string) = 0;

    // The activation factory of `class_id` as the interface `iid` (RoGetActivationFactory).
    virtual HRESULT activation_factory(std::wstring_view class_id, const IID& iid, void** factory) = 0;
};

// The system's runtime, loaded from combase.dll on first use.
std::shared_ptr<WinRtRuntime> make_system_winrt_runtime();

}  // namespace noctavo::platform
