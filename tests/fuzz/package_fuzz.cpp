// The update package recogniser. Any bytes as a package: an installer or a refusal; an
// installer is returned as it is, and what comes out of an archive is an installer no
// larger than the limit. And a ZIP made here from the input's pieces (cut at NUL bytes)
// gives exactly the first regular, non-empty entry that is an installer.
#include <zip.h>

#include <memory>

#include "fuzz_support.h"
#include "update/package.h"

namespace noctavo::fuzz {
namespace {

constexpr std::size_t kLimit = 1 << 16;

struct Entry {
    std::string name;
    std::string bytes;
    bool folder = false;
};

std::string make_zip(const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) broken("a memory archive can be made");
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) broken("a memory archive can be opened");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.folder) {
            if (zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) broken("a folder can be added");
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) broken("an entry can be added", zip_strerror(archive));
        if (i % 2) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) broken("a memory archive can be written");

    std::string out;
    if (zip_source_open(buffer) != 0) broken("a memory archive can be read");
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_source_stat(buffer, &stat);
    out.resize(stat.size);
    if (zip_source_read(buffer, out.data(), out.size()) != static_cast<zip_int64_t>(out.size())) {
        broken("a memory archive reads whole");
    }
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

// What extract_installer must give for an archive of `entries`.
Result<std::string> expected_from(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        if (e.folder || e.bytes.empty()) continue;
        if (e.bytes.size() > kLimit) return fail("the update archive holds an entry that is too large");
        if (update::is_installer_executable(e.bytes)) return e.bytes;
    }
    return fail(std::string(update::kInvalidPackageText));
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const std::string_view bytes = as_text(data, size);

    const Result<std::string> found = update::extract_installer(std::string(bytes), kLimit);
    if (update::is_installer_executable(bytes)) {
        require(found.ok() && *found == bytes, "an installer is returned as it is");
    } else if (!update::is_zip_archive(bytes)) {
        require(!found.ok() && found.error() == update::kInvalidPackageText, "anything else is not a package");
    } else if (found) {
        require(update::is_installer_executable(*found) && found->size() <= kLimit,
                "what comes out of an archive is an installer within the limit");
    }

    std::vector<Entry> entries;
    for (const std::string_view piece : split(bytes, '\0', 5)) {
        Entry e;
        e.name = "entry" + std::to_string(entries.size());
        e.folder = piece == "/";
        if (e.folder) e.name += "/";
        e.bytes = std::string(piece);
        entries.push_back(std::move(e));
    }
    const Result<std::string> expected = expected_from(entries);
    const Result<std::string> extracted = update::extract_installer(make_zip(entries), kLimit);
    require(extracted.ok() == expected.ok(), "an archive gives its first installer entry or a refusal",
            extracted.ok() ? "extracted" : extracted.error());
    if (expected)
        require(*extracted == *expected, "the installer comes out byte for byte");
    else
        require(extracted.error() == expected.error(), "the refusal says why");
    return 0;
}
