#include "update/package.h"

#include <zip.h>

#include <memory>

namespace noctavo::update {
namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

Result<std::string> read_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
    EntryPtr file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(std::string("the update archive could not be read: ") + zip_strerror(archive));
    std::string bytes(size, '\0');
    zip_uint64_t done = 0;
    while (done < size) {
        const zip_int64_t n = zip_fread(file.get(), bytes.data() + done, size - done);
        if (n < 0) return fail(std::string("the update archive could not be read: ") + zip_file_strerror(file.get()));
        if (n == 0) break;
        done += static_cast<zip_uint64_t>(n);
    }
    if (done != size) return fail("the update archive could not be read: an entry is shorter than announced");
    return bytes;
}

}  // namespace

bool is_zip_archive(std::string_view bytes) {
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
}

Result<std::string> extract_installer(std::string package, std::size_t max_entry_size) {
    if (is_installer_executable(package)) return package;
    if (!is_zip_archive(package)) return fail(std::string(kInvalidPackageText));

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    if (!source) {
        std::string text = std::string("the update archive could not be read: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = std::string("the update archive could not be read: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0) continue;
        if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) continue;
        const std::string_view name = stat.name;
        if (name.empty() || name.back() == '/' || stat.size == 0) continue;
        if (stat.size > max_entry_size) return fail("the update archive holds an entry that is too large");
        auto bytes = read_entry(archive.get(), index, stat.size);
        if (!bytes) return bytes;
        if (is_installer_executable(*bytes)) return std::move(*bytes);
    }
    return fail(std::string(kInvalidPackageText));
}

}  // namespace noctavo::update
