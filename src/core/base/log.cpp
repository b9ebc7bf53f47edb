#include "core/base/log.h"

#include <cstdio>
#include <string>

namespace noctavo {

void log_line(std::string_view text) {
    std::string line(kLogPrefix);
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace noctavo
