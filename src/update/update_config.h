#pragma once
// What a check for an update and an installation need to know, built from the program's
// configuration. Nothing here touches the network: the tray's process keeps only this,
// and hands it to the update's own process (update_process.h).
#include <string>

#include "core/app/app_context.h"

namespace noctavo::update {

struct UpdateConfig {
    std::string endpoint;         // HTTPS address of the release description
    std::string pubkey;           // Base64 of the minisign public-key file
    std::string current_version;  // the running version, e.g. "1.6.0"
    // The entry of a release description's `platforms` object that this build installs.
    std::string platform_key;
    // Trust anchors to use instead of the system's. Only tests set it; the program leaves it
    // empty so the update server's certificate is checked against the system store.
    std::string ca_file;
    // Packaged installs are updated by their package manager: the check always says no.
    bool packaged = false;
};

// The program's configuration: the context's one endpoint and public key and its version.
// `packaged` and `platform_key` come from the platform layer.
UpdateConfig update_config(const AppContext& context, bool packaged, std::string platform_key);

}  // namespace noctavo::update
