#pragma once
// Telling what a downloaded update package holds, by its content rather than its name.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "update/installer_format.h"

namespace noctavo::update {

inline constexpr std::string_view kInvalidPackageText = "invalid updater binary format";

bool is_zip_archive(std::string_view bytes);

// The installer to start: the package itself when it is one, or the first regular file of a
// ZIP package that is one. Entries larger than `max_entry_size` are refused unread.
Result<std::string> extract_installer(std::string package, std::size_t max_entry_size = std::size_t{512} << 20);

}  // namespace noctavo::update
