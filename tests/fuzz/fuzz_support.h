#pragma once
// What the fuzz targets share: a broken invariant stops the run with a line naming it
// (libFuzzer then keeps the input as a crash), inputs are cut into parts, and targets
// that read files get a private scratch folder for the life of the process.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace noctavo::fuzz {

[[noreturn]] inline void broken(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) broken(what, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The pieces of `text` between `separator` bytes, at most `max_parts` of them: the last
// one keeps the rest, separators included.
inline std::vector<std::string_view> split(std::string_view text, char separator, std::size_t max_parts = SIZE_MAX) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < max_parts) {
        const auto at = text.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

inline bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Targets write files on every input, ten times faster in memory than on a disk: unless
// $TMPDIR says otherwise, temporary files go to /dev/shm where there is one.
inline void prefer_memory_for_temporary_files() {
    if (std::getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 0);
}

// A fresh folder under the temporary folder, removed when the process ends normally.
class ScratchFolder {
public:
    ScratchFolder() {
        prefer_memory_for_temporary_files();
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "noctavo-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) broken("a scratch folder can be made");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) broken("a scratch file can be written", path.string());
}

}  // namespace noctavo::fuzz
