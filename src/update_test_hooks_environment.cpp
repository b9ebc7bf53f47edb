// Test builds: the environment of the test that starts the program may point the update
// check at a local server with a key of its own, so that no test run asks for the real
// update host.
#include <cstdlib>
#include <optional>
#include <string>

#include "update_test_hooks.h"

namespace noctavo::shell {
namespace {

// The release description's address, the Base64 public-key file and the PEM trust anchors.
constexpr const char* kEndpointVariable = "NOCTAVO_TEST_UPDATE_ENDPOINT";
constexpr const char* kPublicKeyVariable = "NOCTAVO_TEST_UPDATE_PUBKEY";
constexpr const char* kAnchorsVariable = "NOCTAVO_TEST_UPDATE_CA";

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

void override_update_source(update::UpdateConfig& config) {
    if (auto endpoint = variable(kEndpointVariable)) config.endpoint = std::move(*endpoint);
    if (auto key = variable(kPublicKeyVariable)) config.pubkey = std::move(*key);
    if (auto anchors = variable(kAnchorsVariable)) config.ca_file = std::move(*anchors);
}

}  // namespace noctavo::shell
