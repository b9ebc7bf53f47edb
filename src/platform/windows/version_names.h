#pragma once
// Display names of executables from their version resources.
#include <optional>
#include <string>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// The file description of the version resource at `path`: the first non-empty one (after
// trimming white space) over the translations the file lists, in their order, then US
// English with the Unicode code page. nullopt without a resource or a description.
std::optional<std::string> exe_display_name(const std::string& path);

class VersionResourceNames final : public AppNameSource {
public:
    std::optional<std::string> display_name(const std::string& exe_path, const std::vector<std::string>&) override {
        return exe_display_name(exe_path);
    }
};

}  // namespace noctavo::platform
