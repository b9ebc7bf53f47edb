// The shipped program: nothing from outside changes the page's delay.
#include "windows_test_hooks.h"

namespace noctavo::shell {

std::optional<std::chrono::milliseconds> page_release_delay_override() { return std::nullopt; }

}  // namespace noctavo::shell
