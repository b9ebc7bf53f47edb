#include "update/update_process.h"

#include <nlohmann/json.hpp>

#include "core/base/json_write.h"

namespace noctavo::update {

using nlohmann::json;

std::string config_json(const UpdateConfig& config) {
    return json_text({{"endpoint", config.endpoint},
                      {"pubkey", config.pubkey},
                      {"currentVersion", config.current_version},
                      {"platformKey", config.platform_key},
                      {"caFile", config.ca_file},
                      {"packaged", config.packaged}});
}

std::optional<UpdateConfig> config_from_json(std::string_view text) {
    const json value = json::parse(text, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    try {
        UpdateConfig config;
        config.endpoint = value.at("endpoint").get<std::string>();
        config.pubkey = value.at("pubkey").get<std::string>();
        config.current_version = value.at("currentVersion").get<std::string>();
        config.platform_key = value.at("platformKey").get<std::string>();
        config.ca_file = value.at("caFile").get<std::string>();
        config.packaged = value.at("packaged").get<bool>();
        return config;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::string check_reply(const Result<std::optional<std::string>>& found) {
    if (!found) return json_text({{"version", nullptr}, {"error", found.error()}});
    return json_text({{"version", *found ? json(**found) : json(nullptr)}});
}

Result<std::optional<std::string>> found_from_reply(std::string_view reply) {
    const json value = json::parse(reply, nullptr, false);
    if (!value.is_object()) return fail("the update's process gave no answer");
    if (const auto error = value.find("error"); error != value.end() && error->is_string()) {
        return fail(error->get<std::string>());
    }
    const auto version = value.find("version");
    if (version == value.end() || !(version->is_string() || version->is_null())) {
        return fail("the update's process gave no answer");
    }
    if (version->is_null()) return std::optional<std::string>{};
    return std::optional<std::string>(version->get<std::string>());
}

std::string install_reply(const Result<Installer>& installer) {
    if (!installer) return json_text({{"error", installer.error()}}) + "\n";
    return json_text({{"args", installer->args}, {"size", installer->bytes.size()}}) + "\n" + installer->bytes;
}

Result<Installer> installer_from_reply(std::string_view reply) {
    const auto end = reply.find('\n');
    const json header = json::parse(reply.substr(0, end), nullptr, false);
    if (end == std::string_view::npos || !header.is_object()) return fail("the update ended without an answer");
    if (const auto error = header.find("error"); error != header.end() && error->is_string()) {
        return fail(error->get<std::string>());
    }
    try {
        Installer installer;
        installer.args = header.at("args").get<std::vector<std::string>>();
        const auto size = header.at("size").get<std::size_t>();
        if (reply.size() - end - 1 != size) return fail("the update's installer arrived incomplete");
        installer.bytes = std::string(reply.substr(end + 1));
        return installer;
    } catch (const json::exception&) {
        return fail("the update ended without an answer");
    }
}

}  // namespace noctavo::update
