#pragma once
// What a test may change in the Windows program from outside besides its update source
// (update_test_hooks.h): how long the page's web view outlives a hidden window. Only test
// builds read anything (windows_test_hooks_environment.cpp); the program that is shipped
// is built with windows_test_hooks_none.cpp.
#include <chrono>
#include <optional>

namespace noctavo::shell {

// The web view's release delay a test asked for, if any.
std::optional<std::chrono::milliseconds> page_release_delay_override();

}  // namespace noctavo::shell
