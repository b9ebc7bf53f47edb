#include "platform/windows/winrt_runtime.h"

#include <roapi.h>
#include <winstring.h>

namespace noctavo::platform {
namespace {

// The calls, looked up by name: the toolchain's import library for them names combase.dll
// directly, and a missing export would stop the whole program from loading.
template <typename Call>
Call lookup(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class SystemRuntime final : public WinRtRuntime {
public:
    SystemRuntime() {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        package_name_ = lookup<PackageNameCall>(kernel, "GetCurrentPackageFullName");
        // Kept loaded for the life of the process: objects it made may outlive any one call.
        const HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        initialize_ = lookup<decltype(&RoInitialize)>(combase, "RoInitialize");
        uninitialize_ = lookup<decltype(&RoUninitialize)>(combase, "RoUninitialize");
        create_string_ = lookup<decltype(&WindowsCreateString)>(combase, "WindowsCreateString");
        delete_string_ = lookup<decltype(&WindowsDeleteString)>(combase, "WindowsDeleteString");
        factory_ = lookup<decltype(&RoGetActivationFactory)>(combase, "RoGetActivationFactory");
    }

    LONG package_name_probe() override {
        if (package_name_ == nullptr) return kNoPackageAnswer;
        UINT32 length = 0;
        return package_name_(&length, nullptr);
    }

    HRESULT enter_apartment() override {
        if (initialize_ == nullptr || uninitialize_ == nullptr) return missing();
        return initialize_(RO_INIT_MULTITHREADED);
    }

    void leave_apartment() override {
        if (uninitialize_ != nullptr) uninitialize_();
    }

    HRESULT create_string(std::wstring_view text, HSTRING* string) override {
        if (create_string_ == nullptr) return missing();
        return create_string_(text.data(), static_cast<UINT32>(text.size()), string);
    }

    void delete_string(HSTRING string) override {
        if (delete_string_ != nullptr) delete_string_(string);
    }

    HRESULT activation_factory(std::wstring_view class_id, const IID& iid, void** factory) override {
        if (factory_ == nullptr) return missing();
        HSTRING name = nullptr;
        if (const HRESULT made = create_string(class_id, &name); FAILED(made)) return made;
        const HRESULT result = factory_(name, iid, factory);
        delete_string(name);
        return result;
    }

private:
    using PackageNameCall = LONG(WINAPI*)(UINT32*, PWSTR);

    // What a system without the runtime's calls answers: the procedure is not there.
    static HRESULT missing() { return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND); }

    PackageNameCall package_name_ = nullptr;
    decltype(&RoInitialize) initialize_ = nullptr;
    decltype(&RoUninitialize) uninitialize_ = nullptr;
    decltype(&WindowsCreateString) create_string_ = nullptr;
    decltype(&WindowsDeleteString) delete_string_ = nullptr;
    decltype(&RoGetActivationFactory) factory_ = nullptr;
};

}  // namespace

std::shared_ptr<WinRtRuntime> make_system_winrt_runtime() { return std::make_shared<SystemRuntime>(); }

}  // namespace noctavo::platform
