#pragma once
// What counts as an installer this system can start, and how it is started in passive
// mode (progress shown, no question asked). Each platform has its own answers
// (update/linux/, update/windows/); CMake builds the one for the target.
#include <string>
#include <string_view>
#include <vector>

namespace noctavo::update {

// Recognised by content, never by name.
bool is_installer_executable(std::string_view bytes);

// The arguments that start `installer` (one that passed the test above) in passive mode.
std::vector<std::string> passive_installer_arguments(std::string_view installer);

}  // namespace noctavo::update
