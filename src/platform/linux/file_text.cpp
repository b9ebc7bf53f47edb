#include "platform/linux/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "handles/fd.h"

namespace noctavo::platform {

std::optional<std::string> read_small_file(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > (1u << 20)) break;  // nothing here is that long
    }
    return text;
}

std::optional<std::string> read_first_line(const std::string& path) {
    auto text = read_small_file(path);
    if (!text) return std::nullopt;
    if (auto nl = text->find('\n'); nl != std::string::npos) text->resize(nl);
    return text;
}

std::optional<long long> read_number(const std::string& path) {
    const auto line = read_first_line(path);
    if (!line) return std::nullopt;
    long long value = 0;
    const char* begin = line->data();
    const char* end = begin + line->size();
    while (begin < end && *begin == ' ') ++begin;
    const auto [p, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc{} || p == begin) return std::nullopt;
    return value;
}

}  // namespace noctavo::platform
