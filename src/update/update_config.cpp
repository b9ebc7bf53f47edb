#include "update/update_config.h"

namespace noctavo::update {

UpdateConfig update_config(const AppContext& context, bool packaged, std::string platform_key) {
    UpdateConfig config;
    if (!context.updater.endpoints.empty()) config.endpoint = context.updater.endpoints.front();
    config.pubkey = context.updater.pubkey;
    config.current_version = context.package.version_text;
    config.packaged = packaged;
    config.platform_key = std::move(platform_key);
    return config;
}

}  // namespace noctavo::update
