#include "shell/page_bridge.h"

#include <memory>

namespace noctavo::shell {

namespace {

std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

PageBridge::PageBridge(Gate gate, Runner runner, ScriptSink sink)
    : gate_(std::move(gate)), runner_(std::move(runner)), sink_(std::move(sink)) {}

void PageBridge::reset() {
    ++generation_;
    listeners_.clear();
}

void PageBridge::on_message(const std::string& json, bool embedded_origin) {
    // Anything that is not the embedded page is dropped unanswered.
    if (!embedded_origin) return;
    nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    const auto id_it = message.find("id");
    const auto cmd_it = message.find("cmd");
    if (id_it == message.end() || !id_it->is_number_unsigned() || cmd_it == message.end() || !cmd_it->is_string()) {
        return;
    }
    const std::uint64_t id = id_it->get<std::uint64_t>();
    const std::string command = cmd_it->get<std::string>();
    nlohmann::json args = nlohmann::json::object();
    if (const auto args_it = message.find("args"); args_it != message.end() && args_it->is_object()) args = *args_it;

    if (gate_) {
        if (auto refused = gate_(command, embedded_origin)) {
            answer(id, CommandReply::failure(*refused));
            return;
        }
    }
    if (command == kListenCommand) {
        const auto event = args.find("event");
        if (event == args.end() || !event->is_string()) {
            answer(id, CommandReply::failure("invalid args `event` for command `" + command + "`: command " + command +
                                             " missing required key event"));
            return;
        }
        const std::uint64_t listener = next_listener_++;
        listeners_.emplace(listener, event->get<std::string>());
        answer(id, CommandReply::value(std::to_string(listener)));
        return;
    }
    if (command == kUnlistenCommand) {
        if (const auto listener = args.find("listener"); listener != args.end() && listener->is_number_unsigned()) {
            listeners_.erase(listener->get<std::uint64_t>());
        }
        answer(id, CommandReply::value("null"));
        return;
    }
    const std::uint64_t generation = generation_;
    runner_(command, args, [this, id, generation](CommandReply reply) {
        // A reply for a document that has since been replaced has nobody to go to.
        if (generation == generation_) answer(id, reply);
    });
}

void PageBridge::answer(std::uint64_t id, const CommandReply& reply) {
    std::string message = "{\"kind\":\"reply\",\"id\":" + std::to_string(id);
    if (reply.ok) {
        message += ",\"ok\":true,\"value\":" + (reply.text.empty() ? std::string("null") : reply.text) + "}";
    } else {
        message += ",\"ok\":false,\"error\":" + json_string(reply.text) + "}";
    }
    deliver(message);
}

void PageBridge::emit(std::string_view event, std::string_view payload_json) {
    const std::string name = json_string(event);
    for (const auto& [listener, listened] : listeners_) {
        if (listened != event) continue;
        deliver("{\"kind\":\"event\",\"event\":" + name + ",\"listener\":" + std::to_string(listener) +
                ",\"payload\":" + std::string(payload_json) + "}");
    }
}

void PageBridge::deliver(const std::string& message_json) {
    if (sink_) sink_("window.__noctavoBridge&&window.__noctavoBridge.receive(" + message_json + ");");
}

}  // namespace noctavo::shell
