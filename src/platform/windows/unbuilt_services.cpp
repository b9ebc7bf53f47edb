#include "platform/windows/unbuilt_services.h"

namespace noctavo::platform {
namespace {

class UnbuiltNotifier final : public Notifier {
public:
    Status show(std::string_view, std::string_view) override {
        return fail("desktop notifications are not part of the Windows build yet");
    }
};

class UnbuiltAutostart final : public AutostartPlatform {
public:
    bool packaged() override { return false; }
    Result<bool> entry_enabled() override { return fail(kText); }
    Status enable_entry() override { return fail(kText); }
    Status disable_entry() override { return fail(kText); }
    Result<StartupTaskState> task_state() override { return fail(kText); }
    Result<StartupTaskState> request_task_enable() override { return fail(kText); }
    Status disable_task() override { return fail(kText); }
    std::optional<int> activation_kind() override { return std::nullopt; }

private:
    static constexpr const char* kText = "starting with the session is not part of the Windows build yet";
};

class UnbuiltInstaller final : public InstallerLauncher {
public:
    Status launch(std::string_view, const std::vector<std::string>&) override {
        return fail("installing updates is not part of the Windows build yet");
    }
};

}  // namespace

std::shared_ptr<Notifier> make_unbuilt_notifier() { return std::make_shared<UnbuiltNotifier>(); }
std::shared_ptr<AutostartPlatform> make_unbuilt_autostart() { return std::make_shared<UnbuiltAutostart>(); }
std::shared_ptr<InstallerLauncher> make_unbuilt_installer() { return std::make_shared<UnbuiltInstaller>(); }

}  // namespace noctavo::platform
