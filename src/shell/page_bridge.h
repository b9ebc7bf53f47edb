#pragma once
// The native end of the page's bridge: requests in, one reply per request out, and
// events to the page's live listeners. The message shapes are those of the page's
// shell interface modules (web/src/shell/PROTOCOL.md).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/commands/commands.h"

namespace noctavo::shell {

inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

using noctavo::CommandReply;

class PageBridge {
public:
    using Reply = std::function<void(CommandReply)>;
    // Refusal text for a command the page may not call, or none.
    using Gate = std::function<std::optional<std::string>(std::string_view command, bool embedded_origin)>;
    // Runs a program command; `done` is called exactly once, on the main thread.
    using Runner = std::function<void(const std::string& command, const nlohmann::json& args, Reply done)>;
    // Delivers a script to the page.
    using ScriptSink = std::function<void(const std::string& script)>;

    PageBridge(Gate gate, Runner runner, ScriptSink sink);

    // A message posted by the page (JSON text). Main thread.
    void on_message(const std::string& json, bool embedded_origin);
    // An event for every live listener of its name. Main thread.
    void emit(std::string_view event, std::string_view payload_json);
    // A new document starts loading: its listeners and pending replies are void.
    void reset();

    std::size_t listener_count() const { return listeners_.size(); }

private:
    void answer(std::uint64_t id, const CommandReply& reply);
    void deliver(const std::string& message_json);

    Gate gate_;
    Runner runner_;
    ScriptSink sink_;
    std::uint64_t generation_ = 0;
    std::uint64_t next_listener_ = 1;
    std::map<std::uint64_t, std::string> listeners_;  // listener id -> event name
};

// The bridge object's user script, injected at document start.
extern const char* const kBridgeScript;

}  // namespace noctavo::shell
