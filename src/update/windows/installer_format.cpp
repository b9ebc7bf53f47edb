#include "update/installer_format.h"

namespace noctavo::update {
namespace {

// A Windows installer database is a compound file.
bool is_installer_database(std::string_view bytes) { return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

}  // namespace

// A Windows executable (its "MZ" header) or a Windows installer database.
bool is_installer_executable(std::string_view bytes) { return bytes.starts_with("MZ") || is_installer_database(bytes); }

// The Windows installer's own passive switch for a database (it goes through msiexec);
// the NSIS installer's passive switch for an executable.
std::vector<std::string> passive_installer_arguments(std::string_view installer) {
    if (is_installer_database(installer)) return {"/passive"};
    return {"/P"};
}

}  // namespace noctavo::update
