#pragma once
// Small helpers for reading the one-value files of procfs and sysfs.
#include <optional>
#include <string>

namespace noctavo::platform {

// The whole content of a small file, or nullopt when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path);
// The file's first line without its line end.
std::optional<std::string> read_first_line(const std::string& path);
// The file's first line as a signed decimal number.
std::optional<long long> read_number(const std::string& path);

}  // namespace noctavo::platform
