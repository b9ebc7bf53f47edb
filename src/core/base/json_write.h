#pragma once

// The one JSON writer of the program. Two layouts of the same tokens: pretty (two
// spaces per level, every member and element on its own line, empty containers as
// "[]" / "{}") for the settings file, and compact (no white space at all) for the
// statistics file, command replies, event payloads and the messages between processes.
// Strings escape only the double quote, the backslash and the characters below U+0020
// (as \b \t \n \f \r, the others as \u00xx); everything else, "/" and U+007F
// included, is written as its UTF-8 bytes.
//
// Text that crosses to another process or to the page must be UTF-8 even when what it
// carries is not (a command line, a path, an error text with a file name in it): there
// each ill-formed part of a string becomes U+FFFD, one for every maximal part that
// could begin a character, the way the JSON library's own replacing writer and the
// browsers' decoders count them. The records the program writes for itself keep their
// bytes as they are.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace noctavo {

enum class JsonLayout : std::uint8_t { compact, pretty };

// What a string's bytes that are not well-formed UTF-8 become.
enum class IllFormedUtf8 : std::uint8_t {
    keep,     // written as they are
    replace,  // each maximal ill-formed part becomes U+FFFD
};

// Appends `text` as a JSON string (with its quotes) to `out`.
void append_json_string(std::string& out, std::string_view text, IllFormedUtf8 ill_formed = IllFormedUtf8::keep);
// `text` as one JSON string, quotes included.
std::string json_string(std::string_view text, IllFormedUtf8 ill_formed = IllFormedUtf8::keep);

// An already-parsed value written again, compact, with ill-formed UTF-8 replaced: for
// the messages that are built as trees, and for echoing a value the program was given.
// Object members come in the tree's own order (ascending byte order of the keys);
// fractions as the shortest text that reads back the same, keeping ".0" on whole ones
// ("1.0", "1e+300", "-0.0"); NaN and infinity as null.
std::string json_text(const nlohmann::json& value);

class JsonWriter {
public:
    explicit JsonWriter(JsonLayout layout = JsonLayout::compact, IllFormedUtf8 ill_formed = IllFormedUtf8::keep)
        : layout_(layout), ill_formed_(ill_formed) {}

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
    // A value that is JSON text already (a command's reply, an event's payload), put in
    // as it is: the caller vouches for it.
    void raw(std::string_view json);
    // An already-parsed value, written in this writer's layout (see json_text).
    void tree(const nlohmann::json& value);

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
    IllFormedUtf8 ill_formed_;
    std::string out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

}  // namespace noctavo
