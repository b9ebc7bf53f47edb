#pragma once
// Compact JSON for the records the page receives, through the JSON writer
// (core/base/json_write.h): no white space, keys in their fixed order, every key
// present, absent values as null.
#include <string>
#include <string_view>
#include <vector>

#include "core/records/settings.h"
#include "core/session/session.h"
#include "core/session/telemetry.h"

namespace noctavo {

std::string serialize_session_snapshot(const SessionSnapshot& snapshot);
std::string serialize_auto_status(const AutoStatus& status);
std::string serialize_telemetry(const Telemetry& telemetry);
std::string running_apps_to_json(const std::vector<AppEntry>& apps);

std::string_view reason_code(Reason reason);

}  // namespace noctavo
