#pragma once
// Where a test points the program's updates: the release description's address, the key
// that signs its packages and the server's trust anchors. Only test builds read anything
// (update_test_hooks_environment.cpp); the program that is shipped, on either system, is
// built with update_test_hooks_none.cpp, so no variable of its environment can point its
// updates at another server or key.
#include "update/update_config.h"

namespace noctavo::shell {

// Replaces the update source (endpoint, public key, trust anchors) with the test's.
void override_update_source(update::UpdateConfig& config);

}  // namespace noctavo::shell
