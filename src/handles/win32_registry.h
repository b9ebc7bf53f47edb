#pragma once
// An owner for an open registry key.
#include <windows.h>

#include "handles/win32.h"

namespace noctavo {

struct RegistryKeyTraits {
    using value_type = HKEY;
    static HKEY empty() { return nullptr; }
    static bool holds(HKEY h) { return h != nullptr; }
    static void close(HKEY h) { RegCloseKey(h); }
};
using UniqueRegistryKey = Win32Owner<RegistryKeyTraits>;

}  // namespace noctavo
