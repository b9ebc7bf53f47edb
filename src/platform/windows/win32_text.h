#pragma once
// The text conversions and error texts of the Windows build (win32/text.h), under the
// platform's own names.
#include "win32/text.h"

namespace noctavo::platform {

using win32::hresult_text;
using win32::last_error_text;
using win32::narrow;
using win32::narrow_exact;
using win32::widen;
using win32::win32_error_text;

}  // namespace noctavo::platform
