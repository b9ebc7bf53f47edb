#include "update/installer_format.h"

namespace noctavo::update {

// An ELF executable or a script with a "#!" line.
bool is_installer_executable(std::string_view bytes) {
    return bytes.starts_with(
               "\x7f"
               "ELF") ||
           bytes.starts_with("#!");
}

std::vector<std::string> passive_installer_arguments(std::string_view) { return {"--passive"}; }

}  // namespace noctavo::update
