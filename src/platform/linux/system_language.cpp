#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/desktop_services.h"

namespace noctavo::platform {
namespace {

// Where the message language comes from, in the order gettext reads it: LANGUAGE is a
// colon-separated priority list, the others a single locale name.
class EnvironmentLanguage final : public SystemLanguage {
public:
    std::optional<std::string> preferred_locale() override {
        if (const char* list = std::getenv("LANGUAGE")) {
            const std::string_view value(list);
            const std::string_view first = value.substr(0, value.find(':'));
            if (!first.empty()) return std::string(first);
        }
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') return std::string(value);
        }
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<SystemLanguage> make_system_language() { return std::make_shared<EnvironmentLanguage>(); }

}  // namespace noctavo::platform
