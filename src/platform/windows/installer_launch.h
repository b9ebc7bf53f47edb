#pragma once
// Handing over to a verified update installer on Windows: the installer is saved in a
// new folder of its own inside the user's temporary folder (which only that user can
// write) and started apart from this process, without waiting. A Windows installer
// database goes through the system's msiexec; anything else runs itself.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/ports/installer.h"

namespace noctavo::platform {

// Whether `bytes` are a Windows installer database (a compound file).
bool is_installer_database(std::string_view bytes);

// One command line from `words`, each quoted so that the C runtime's and
// CommandLineToArgvW's splitting give the very same words back.
std::wstring command_line(const std::vector<std::wstring>& words);

std::shared_ptr<InstallerLauncher> make_installer_launcher();

}  // namespace noctavo::platform
