#pragma once
// An installer launcher for tests: records what it was asked to start, or refuses.
#include <optional>
#include <string>
#include <vector>

#include "core/ports/installer.h"

namespace noctavo::fake {

class FakeInstaller final : public InstallerLauncher {
public:
    Status launch(std::string_view bytes, const std::vector<std::string>& args) override {
        if (error) return fail(*error);
        launched.push_back(std::string(bytes));
        arguments = args;
        return {};
    }
    std::optional<std::string> error;
    std::vector<std::string> launched;
    std::vector<std::string> arguments;
};

}  // namespace noctavo::fake
