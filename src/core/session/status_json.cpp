#include "core/session/status_json.h"

#include <charconv>

#include "core/base/json_write.h"

namespace noctavo {
namespace {

void append_string(std::string& out, std::string_view text) { append_json_string(out, text); }

void append_number(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

void append_optional_number(std::string& out, const std::optional<std::uint64_t>& value) {
    if (value) {
        append_number(out, *value);
    } else {
        out.append("null");
    }
}

void append_optional_string(std::string& out, const std::optional<std::string>& value) {
    if (value) {
        append_string(out, *value);
    } else {
        out.append("null");
    }
}

void append_auto_status(std::string& out, const AutoStatus& status) {
    out.append("{\"reasons\":[");
    bool first = true;
    for (const Reason reason : status.reasons) {
        if (!first) out.push_back(',');
        first = false;
        out.push_back('"');
        out.append(reason_code(reason));
        out.push_back('"');
    }
    out.append("],\"block\":");
    switch (status.block) {
        case Block::onBattery:
            out.append("\"onBattery\"");
            break;
        case Block::lowBattery:
            out.append("\"lowBattery\"");
            break;
        default:
            out.append("null");
            break;
    }
    out.append(",\"matchedApp\":");
    append_optional_string(out, status.matchedApp);
    out.append(",\"matchedDevice\":");
    append_optional_string(out, status.matchedDevice);
    out.push_back('}');
}

}  // namespace

std::string_view reason_code(Reason reason) {
    switch (reason) {
        case Reason::schedule:
            return "schedule";
        case Reason::app:
            return "app";
        case Reason::network:
            return "network";
        case Reason::fullscreen:
            return "fullscreen";
        case Reason::device:
            return "device";
    }
    return "";
}

std::string serialize_auto_status(const AutoStatus& status) {
    std::string out;
    append_auto_status(out, status);
    return out;
}

std::string serialize_session_snapshot(const SessionSnapshot& snapshot) {
    std::string out;
    out.reserve(160);
    out.append("{\"active\":");
    append_bool(out, snapshot.active);
    out.append(",\"manual\":");
    append_bool(out, snapshot.manual);
    out.append(",\"untilMs\":");
    append_optional_number(out, snapshot.untilMs);
    out.append(",\"durationMs\":");
    append_optional_number(out, snapshot.durationMs);
    out.append(",\"keepDisplay\":");
    append_bool(out, snapshot.keepDisplay);
    out.append(",\"auto\":");
    append_auto_status(out, snapshot.autoStatus);
    out.push_back('}');
    return out;
}

std::string serialize_telemetry(const Telemetry& telemetry) {
    std::string out;
    out.reserve(64);
    out.append("{\"netBytesPerSec\":");
    append_number(out, telemetry.netBytesPerSec);
    out.append(",\"onAc\":");
    if (telemetry.onAc) {
        append_bool(out, *telemetry.onAc);
    } else {
        out.append("null");
    }
    out.append(",\"batteryPct\":");
    if (telemetry.batteryPct) {
        append_number(out, *telemetry.batteryPct);
    } else {
        out.append("null");
    }
    out.push_back('}');
    return out;
}

std::string running_apps_to_json(const std::vector<AppEntry>& apps) {
    std::string out = "[";
    bool first = true;
    for (const auto& app : apps) {
        if (!first) out.push_back(',');
        first = false;
        out.append("{\"name\":");
        append_string(out, app.name);
        out.append(",\"process\":");
        append_string(out, app.process);
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

}  // namespace noctavo
