// The shipped program: nothing from outside changes the update source.
#include "update_test_hooks.h"

namespace noctavo::shell {

void override_update_source(update::UpdateConfig&) {}

}  // namespace noctavo::shell
