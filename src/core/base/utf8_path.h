#pragma once
// Paths from and to the program's UTF-8 texts. The standard library reads a plain string
// as the system's narrow encoding, which is UTF-8 on Linux but a legacy code page on
// Windows; going through char8_t says what the bytes are on both.
#include <filesystem>
#include <string>
#include <string_view>

namespace noctavo {

// Ill-formed UTF-8 stays as it is where paths are bytes (Linux); elsewhere its bytes
// become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace noctavo
