#include "core/session/status_json.h"

#include "core/base/json_write.h"

namespace noctavo {
namespace {

void write_auto_status(JsonWriter& out, const AutoStatus& status) {
    out.begin_object();
    out.key("reasons");
    out.begin_array();
    for (const Reason reason : status.reasons) out.value(reason_code(reason));
    out.end_array();
    out.key("block");
    switch (status.block) {
        case Block::onBattery:
            out.value("onBattery");
            break;
        case Block::lowBattery:
            out.value("lowBattery");
            break;
        default:
            out.null();
            break;
    }
    out.key("matchedApp");
    out.value(status.matchedApp);
    out.key("matchedDevice");
    out.value(status.matchedDevice);
    out.end_object();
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
    JsonWriter out;
    write_auto_status(out, status);
    return out.take();
}

std::string serialize_session_snapshot(const SessionSnapshot& snapshot) {
    JsonWriter out;
    out.begin_object();
    out.key("active");
    out.value(snapshot.active);
    out.key("manual");
    out.value(snapshot.manual);
    out.key("untilMs");
    out.value(snapshot.untilMs);
    out.key("durationMs");
    out.value(snapshot.durationMs);
    out.key("keepDisplay");
    out.value(snapshot.keepDisplay);
    out.key("auto");
    write_auto_status(out, snapshot.autoStatus);
    out.end_object();
    return out.take();
}

std::string serialize_telemetry(const Telemetry& telemetry) {
    JsonWriter out;
    out.begin_object();
    out.key("netBytesPerSec");
    out.value(telemetry.netBytesPerSec);
    out.key("onAc");
    out.value(telemetry.onAc);
    out.key("batteryPct");
    out.value(telemetry.batteryPct);
    out.end_object();
    return out.take();
}

std::string running_apps_to_json(const std::vector<AppEntry>& apps) {
    JsonWriter out;
    out.begin_array();
    for (const auto& app : apps) {
        out.begin_object();
        out.key("name");
        out.value(app.name);
        out.key("process");
        out.value(app.process);
        out.end_object();
    }
    out.end_array();
    return out.take();
}

}  // namespace noctavo
