#include "core/session/status_json.h"

#include <gtest/gtest.h>

#include "core/base/json_write.h"

namespace noctavo {
namespace {

TEST(StatusJson, InitialSnapshot) {
    EXPECT_EQ(serialize_session_snapshot(SessionSnapshot{}),
              R"({"active":false,"manual":false,"untilMs":null,"durationMs":null,"keepDisplay":true,)"
              R"("auto":{"reasons":[],"block":null,"matchedApp":null,"matchedDevice":null}})");
}

TEST(StatusJson, PausedManualSessionWithReasonsAndMatches) {
    SessionSnapshot s;
    s.manual = true;
    s.untilMs = 1'700'000'000'000;
    s.durationMs = 1'800'000;
    s.keepDisplay = false;
    s.autoStatus.reasons = {Reason::schedule, Reason::fullscreen};
    s.autoStatus.block = Block::lowBattery;
    s.autoStatus.matchedDevice = "BACKUP";
    EXPECT_EQ(serialize_session_snapshot(s),
              R"({"active":false,"manual":true,"untilMs":1700000000000,"durationMs":1800000,)"
              R"("keepDisplay":false,"auto":{"reasons":["schedule","fullscreen"],"block":"lowBattery",)"
              R"("matchedApp":null,"matchedDevice":"BACKUP"}})");
    s.autoStatus.block = Block::onBattery;
    EXPECT_NE(serialize_session_snapshot(s).find(R"("block":"onBattery")"), std::string::npos);
}

TEST(StatusJson, AllReasonCodesInOrder) {
    AutoStatus a;
    a.reasons = {Reason::schedule, Reason::app, Reason::network, Reason::fullscreen, Reason::device};
    EXPECT_EQ(serialize_auto_status(a), R"({"reasons":["schedule","app","network","fullscreen","device"],"block":null,)"
                                        R"("matchedApp":null,"matchedDevice":null})");
}

TEST(StatusJson, EscapesOnlyQuotesBackslashAndControls) {
    AutoStatus a;
    a.reasons = {Reason::app};
    a.matchedApp = "Caf\xC3\xA9 \"Pro\" \\ a/b\t\n\r\b\f\x01\x1f\x7f";
    EXPECT_EQ(serialize_auto_status(a),
              "{\"reasons\":[\"app\"],\"block\":null,\"matchedApp\":"
              "\"Caf\xC3\xA9 \\\"Pro\\\" \\\\ a/b\\t\\n\\r\\b\\f\\u0001\\u001f\x7f\",\"matchedDevice\":null}");
}

TEST(StatusJson, Telemetry) {
    EXPECT_EQ(serialize_telemetry({}), R"({"netBytesPerSec":0,"onAc":null,"batteryPct":null})");
    EXPECT_EQ(serialize_telemetry({18'446'744'073'709'551'615u, false, std::uint8_t{47}}),
              R"({"netBytesPerSec":18446744073709551615,"onAc":false,"batteryPct":47})");
    EXPECT_EQ(serialize_telemetry({512'000, true, std::uint8_t{100}}),
              R"({"netBytesPerSec":512000,"onAc":true,"batteryPct":100})");
}

TEST(StatusJson, RunningApps) {
    EXPECT_EQ(running_apps_to_json({}), "[]");
    EXPECT_EQ(running_apps_to_json({{"Visual Studio Code", "code"}}),
              R"([{"name":"Visual Studio Code","process":"code"}])");
    EXPECT_EQ(running_apps_to_json({{"A", "a"}, {"B", ""}}),
              R"([{"name":"A","process":"a"},{"name":"B","process":""}])");
}

TEST(StatusJson, NoticePayloadIsAJsonString) {
    EXPECT_EQ(json_string("Impossible de verrouiller l\xE2\x80\x99\xC3\xA9"
                          "cran: \"x\""),
              "\"Impossible de verrouiller l\xE2\x80\x99\xC3\xA9"
              "cran: \\\"x\\\"\"");
}

}  // namespace
}  // namespace noctavo
