#pragma once

// The one JSON writer of the program. Two layouts of the same tokens: pretty (two
// spaces per level, every member and element on its own line, empty containers as
// "[]" / "{}") for the settings file, and compact (no white space at all) for the
// statistics file, command replies and event payloads. Strings escape only the
// double quote, the backslash and the characters below U+0020; everything else,
// "/" and U+007F included, is written as its UTF-8 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace noctavo {

enum class JsonLayout : std::uint8_t { compact, pretty };

// Appends `text` as a JSON string (with its quotes) to `out`.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(JsonLayout layout = JsonLayout::compact) : layout_(layout) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The member's key; the value follows with one of the calls below.
    void key(std::string_view name);

    void value(bool b);
    void value(std::uint64_t number);
    void value(std::int64_t number);
    void value(std::uint8_t number) { value(static_cast<std::uint64_t>(number)); }
    void value(std::uint16_t number) { value(static_cast<std::uint64_t>(number)); }
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(unsigned number) { value(static_cast<std::uint64_t>(number)); }
    void value(double number);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    // An absent optional is written as null, never left out.
    template <typename T>
    void value(const std::optional<T>& v) {
        if (v) {
            value(*v);
        } else {
            null();
        }
    }
    void null();

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void new_line(std::size_t depth);
    void open(char bracket);
    void close(char bracket);

    struct Level {
        std::size_t count = 0;
    };
    JsonLayout layout_;
    std::string out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

}  // namespace noctavo
