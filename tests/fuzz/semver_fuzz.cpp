// The semantic version reader (up to three versions, cut at NUL bytes). A version is
// read strictly, so it is its own text; the build part never counts in comparisons;
// the order is a total order (reflexive, antisymmetric, transitive); and a release
// ranks above each of its pre-releases.
#include "core/base/semver.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {
namespace {

int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    std::vector<SemanticVersion> versions;
    for (const std::string_view text : split(as_text(data, size), '\0', 3)) {
        const std::optional<SemanticVersion> v = parse_semantic_version(text);
        if (!v) continue;
        require(to_string(*v) == text, "a version read strictly is its own text", std::string(text));
        require(compare_versions(*v, *v) == 0, "a version equals itself");

        SemanticVersion other_build = *v;
        other_build.build = v->build.empty() ? "b.1" : "";
        require(compare_versions(*v, other_build) == 0, "the build part does not count", std::string(text));
        if (!v->pre_release.empty()) {
            SemanticVersion release = *v;
            release.pre_release.clear();
            require(compare_versions(release, *v) > 0, "a release ranks above its pre-releases", std::string(text));
        }
        versions.push_back(*v);
    }
    for (const auto& a : versions) {
        for (const auto& b : versions) {
            require(sign(compare_versions(a, b)) == -sign(compare_versions(b, a)), "the order is antisymmetric",
                    to_string(a) + " / " + to_string(b));
            for (const auto& c : versions) {
                if (compare_versions(a, b) <= 0 && compare_versions(b, c) <= 0) {
                    require(compare_versions(a, c) <= 0, "the order is transitive",
                            to_string(a) + " / " + to_string(b) + " / " + to_string(c));
                }
            }
        }
    }
    return 0;
}
