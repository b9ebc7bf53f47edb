// Test builds: the environment of the test that starts the program may shorten the page's
// release delay.
#include <cstdlib>
#include <string>

#include "core/page/page_life.h"
#include "windows_test_hooks.h"

namespace noctavo::shell {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::chrono::milliseconds> page_release_delay_override() {
    const auto text = variable(kPageReleaseVariable);
    if (!text) return std::nullopt;
    return page_release_delay(*text);
}

}  // namespace noctavo::shell
