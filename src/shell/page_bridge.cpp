#include "shell/page_bridge.h"

#include <memory>

#include "core/base/json_write.h"

namespace noctavo::shell {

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
        const std::string name = event->get<std::string>();
        listeners_.emplace(listener, name);
        answer(id, CommandReply::value(std::to_string(listener)));
        // The page knows the listener once the reply has come: what waited follows it.
        if (const auto waiting = waiting_.find(name); on_screen_ && waiting != waiting_.end()) {
            deliver_event(listener, name, waiting->second);
            waiting_.erase(waiting);
        }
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
    // The page evaluates what it is sent as script: its texts must be UTF-8 whatever
    // bytes an error text carried.
    JsonWriter message(JsonLayout::compact, IllFormedUtf8::replace);
    message.begin_object();
    message.key("kind");
    message.value("reply");
    message.key("id");
    message.value(id);
    message.key("ok");
    message.value(reply.ok);
    if (reply.ok) {
        message.key("value");
        message.raw(reply.text.empty() ? std::string_view("null") : std::string_view(reply.text));
    } else {
        message.key("error");
        message.value(reply.text);
    }
    message.end_object();
    deliver(message.text());
}

void PageBridge::emit(std::string_view event, std::string_view payload_json) {
    if (!on_screen_ || !has_listener(event)) {
        waiting_.insert_or_assign(std::string(event), std::string(payload_json));
        return;
    }
    waiting_.erase(std::string(event));
    for (const auto& [listener, listened] : listeners_) {
        if (listened == event) deliver_event(listener, event, payload_json);
    }
}

void PageBridge::set_on_screen(bool on_screen) {
    on_screen_ = on_screen;
    if (!on_screen_) return;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (!has_listener(it->first)) {
            ++it;
            continue;
        }
        for (const auto& [listener, listened] : listeners_) {
            if (listened == it->first) deliver_event(listener, it->first, it->second);
        }
        it = waiting_.erase(it);
    }
}

bool PageBridge::has_listener(std::string_view event) const {
    for (const auto& [listener, listened] : listeners_) {
        if (listened == event) return true;
    }
    return false;
}

void PageBridge::deliver_event(std::uint64_t listener, std::string_view event, std::string_view payload_json) {
    JsonWriter message(JsonLayout::compact, IllFormedUtf8::replace);
    message.begin_object();
    message.key("kind");
    message.value("event");
    message.key("event");
    message.value(event);
    message.key("listener");
    message.value(listener);
    message.key("payload");
    message.raw(payload_json);
    message.end_object();
    deliver(message.text());
}

void PageBridge::deliver(const std::string& message_json) {
    if (sink_) sink_("window.__noctavoBridge&&window.__noctavoBridge.receive(" + message_json + ");");
}

}  // namespace noctavo::shell
