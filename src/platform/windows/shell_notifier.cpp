#include "platform/windows/shell_notifier.h"

namespace noctavo::platform {
namespace {

class NoTrayNotifier final : public Notifier {
public:
    Status show(std::string_view, std::string_view) override {
        return fail("notifications on Windows are the tray icon's, and there is no tray icon");
    }
};

}  // namespace

std::shared_ptr<Notifier> make_shell_notifier_stand_in() { return std::make_shared<NoTrayNotifier>(); }

}  // namespace noctavo::platform
