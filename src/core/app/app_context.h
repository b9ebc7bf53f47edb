#pragma once

// The fixed configuration the shell is given at start-up: identity and version, the
// one window, the content security policy, the embedded page, the update facility's
// settings and the grants. Built once by build_context, then read-only; it may be read
// from any thread without locking.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/semver.h"
#include "core/page/asset_server.h"
#include "core/page/embedded_page.h"
#include "core/page/grants.h"

namespace noctavo {

struct PackageInfo {
    std::string product_name;
    std::string version_text;
    SemanticVersion version;
    std::string identifier;  // also the per-user data folder's name and the single-instance key
    std::string description;
    std::string short_name;
    std::vector<std::string> authors;
    std::string license;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct WindowConfig {
    std::string label;
    std::string title;
    std::string url;  // the page inside the embedded assets
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    bool centered = true;  // no position is given
    bool visible = true;
    bool focused = true;
    bool focusable = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool incognito = false;
    bool javascript_enabled = true;
    bool autofill_enabled = true;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public-key file (comment line and key line)
    std::string install_mode;
};

struct AppContext {
    PackageInfo package;
    WindowConfig window;
    std::string content_security_policy;
    EmbeddedPage page;
    // PNG bytes of the window icon; absent leaves the window without one.
    std::optional<std::vector<std::uint8_t>> default_window_icon;
    UpdaterConfig updater;
    Grants grants;
};

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

// Assembles the configuration around the embedded page, which it takes over unchanged.
// Throws only if the program's own constants are broken (the version does not parse).
AppContext build_context(EmbeddedPage page);

// Body of the configuration thread: builds the context from the page start-up handed it.
AppContext context_thread(EmbeddedPage page);

// A request path of the page answered from the configuration's assets, under its policy.
inline Result<AssetResponse> serve_asset(const AppContext& context, std::string_view path) {
    return serve_asset(context.page, context.content_security_policy, path);
}

}  // namespace noctavo
