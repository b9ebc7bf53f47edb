// The release description from the update endpoint (the platform key on the first line,
// the body after it): a release or the one refusal text. A release always has an
// address, a signature and a version that reads from its own text; written back as a
// flat description, it reads back equal.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "update/release.h"

namespace noctavo::fuzz {
namespace {

using nlohmann::json;
using update::Release;

bool same(const Release& a, const Release& b) {
    return a.version_text == b.version_text && a.version == b.version && a.version.build == b.version.build &&
           a.notes == b.notes && a.pub_date == b.pub_date && a.url == b.url && a.signature == b.signature;
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const auto parts = split(as_text(data, size), '\n', 2);
    const std::string_view key = parts[0];
    const std::string_view body = parts.size() > 1 ? parts[1] : std::string_view{};

    const Result<Release> release = update::parse_release(body, key);
    if (!release) {
        require(release.error() == update::kInvalidReleaseText, "every refusal is the one release text",
                release.error());
        return 0;
    }
    require(!release->url.empty() && !release->signature.empty(), "a release has an address and a signature");
    std::string_view version_text = release->version_text;
    if (version_text.starts_with('v') || version_text.starts_with('V')) version_text.remove_prefix(1);
    require(to_string(release->version) == version_text, "the version is its own text, read strictly",
            release->version_text);

    json flat{{"version", release->version_text},
              {"notes", release->notes},
              {"url", release->url},
              {"signature", release->signature}};
    if (release->pub_date) flat["pub_date"] = *release->pub_date;
    const std::string written = flat.dump();
    const Result<Release> again = update::parse_release(written, "any");
    require(again.ok() && same(*again, *release), "a release written flat reads back equal", written);
    return 0;
}
