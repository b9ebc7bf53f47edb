#include "core/app/app_context.h"

#include <stdexcept>
#include <utility>

#include "core/app/app_icon.h"

namespace noctavo {
namespace {

constexpr const char* kVersion = "1.6.0";

// The release description's address. Only one endpoint: the update check has no
// fallback host to try.
constexpr const char* kUpdateEndpoint = "https://updates.noctavo.app/noctavo/latest.json";

// The minisign public key that verifies every update package, as the base64 text of
// the whole public-key file. The matching secret key is kept off this repository.
constexpr const char* kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzgzNDJGNUVGMEVDQkU5ClJXVHB5dzd2OVVLREI3cjZTSWFLUlB5"
    "S09zT2ZNR1BocTFKNWZUREdxZER3Um0xdFRPMFk0SlBXCg==";

PackageInfo package_info() {
    PackageInfo p;
    p.product_name = "Noctavo";
    p.version_text = kVersion;
    auto version = parse_semantic_version(kVersion);
    if (!version) throw std::logic_error(std::string("the program's version does not parse: ") + kVersion);
    p.version = std::move(*version);
    p.identifier = "com.quoxalabs.noctavo";
    p.description = "Keep your PC awake from the taskbar";
    p.short_name = "noctavo";
    p.authors = {"Quoxa Labs <hello@quoxalabs.com>"};
    p.license = "LicenseRef-Proprietary";
    return p;
}

WindowConfig main_window() {
    WindowConfig w;
    w.label = "main";
    w.title = "Noctavo";
    w.url = "index.html";
    w.inner_size = {420, 700};
    w.min_inner_size = LogicalSize{360, 560};
    return w;
}

UpdaterConfig updater_config() {
    UpdaterConfig u;
    u.endpoints = {kUpdateEndpoint};
    u.pubkey = kUpdatePublicKey;
    u.install_mode = "passive";
    return u;
}

}  // namespace

AppContext build_context(EmbeddedPage page) {
    AppContext context;
    context.package = package_info();
    context.window = main_window();
    context.content_security_policy = kContentSecurityPolicy;
    context.page = std::move(page);
    // The program's own application icon: the window shows it even where no themed icon
    // of that name is installed.
    const auto icon = app_icon_png();
    context.default_window_icon = std::vector<std::uint8_t>(icon.begin(), icon.end());
    context.updater = updater_config();
    context.grants = default_grants();
    return context;
}

AppContext context_thread(EmbeddedPage page) { return build_context(std::move(page)); }

}  // namespace noctavo
