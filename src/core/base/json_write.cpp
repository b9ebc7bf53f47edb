/*
 * Builds JSON text by appending to one string, either from single calls or from a parsed tree.
 * JsonWriter gets the comma, line break and indentation from before_value and then appends the
 * token. A stack of levels counts what each open container holds, and a flag records that a key
 * still awaits its value. Callers must pair every begin with its end and follow each key with one
 * value, because nothing here checks that.
 */
#include "core/base/json_write.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace noctavo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void append_escaped(std::string& out, char ch) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += ch;
            }
    }
}

// How many bytes the well-formed character that `text[at]` begins takes, or 0 when it
// is none; `part` is then the length of the maximal part that could have begun one
// (at least 1).
std::size_t utf8_character(std::string_view text, std::size_t at, std::size_t& part) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t follow = 0;
    // Only the second byte's range depends on the lead byte; later bytes accept 0x80 to 0xBF. The
    // branches for 0xE0 and 0xED must come before the general 0xE1 to 0xEF one, which would
    // otherwise take 0xED.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
    } else if (lead == 0xE0) {
        follow = 2;
        low = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
        follow = 2;
        high = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        follow = 2;
    } else if (lead == 0xF0) {
        follow = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        follow = 3;
    } else if (lead == 0xF4) {
        follow = 3;
        high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        part = 1;
        return 0;
    }
    std::size_t taken = 1;
    while (taken <= follow && at + taken < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at + taken]);
        const bool fits = taken == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        if (!fits) break;
        ++taken;
    }
    // For E2 82 41 the loop stops at 41 with taken at 2, short of the 3 needed, so part is 2 and
    // the result 0. For E0 80 the second byte is below 0xA0, so part is 1 and the 80 is judged
    // afresh as a lead byte.
    part = taken;
    return taken == follow + 1 ? taken : 0;
}

void append_replacing(std::string& out, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            append_escaped(out, text[at]);
            ++at;
            continue;
        }
        std::size_t part = 0;
        if (const std::size_t length = utf8_character(text, at, part); length != 0) {
            out.append(text.substr(at, length));
        } else {
            out += kReplacement;
        }
        // On success part equals length, so this one step serves both branches. It is at least 1,
        // which guarantees that the loop ends.
        at += part;
    }
}

// The shortest text that reads back as `number`, in the JSON library's own form, which
// keeps ".0" on whole numbers and writes exponents as "e+300".
void append_fraction(std::string& out, double number) {
    // The number must be finite; tree sorts out NaN and infinity before calling. The returned end
    // marks the length, as no terminating zero is written.
    std::array<char, 64> buffer{};
    char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out.append(buffer.data(), end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, IllFormedUtf8 ill_formed) {
    // Room for the text and two quotes is a lower bound; each escape makes the string grow
    // further.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    if (ill_formed == IllFormedUtf8::replace) {
        append_replacing(out, text);
    } else {
        for (const char ch : text) append_escaped(out, ch);
    }
    out += '"';
}

std::string json_string(std::string_view text, IllFormedUtf8 ill_formed) {
    std::string out;
    append_json_string(out, text, ill_formed);
    return out;
}

std::string json_text(const nlohmann::json& value) {
    JsonWriter writer(JsonLayout::compact, IllFormedUtf8::replace);
    writer.tree(value);
    return writer.take();
}

void JsonWriter::new_line(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Separators and indentation owed before a value, a key or an opening bracket.
void JsonWriter::before_value() {
    // The key has already paid for the comma and indentation, so its value adds nothing. In an
    // object only keys are therefore counted: in {"a":1,"b":2} the count is 0 at "a" and 1 at "b",
    // which puts the comma before "b".
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) out_ += ',';
    if (layout_ == JsonLayout::pretty) new_line(levels_.size());
}

void JsonWriter::open(char bracket) {
    // This runs before the push so that the new container counts as an element of its parent and
    // is indented at the parent's level.
    before_value();
    out_ += bracket;
    levels_.push_back(Level{});
}

void JsonWriter::close(char bracket) {
    // Needs an open level, since back() on an empty vector is undefined. The level is popped
    // before the line break so that the closing bracket lines up with the line that opened the
    // container.
    const bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (!empty && layout_ == JsonLayout::pretty) new_line(levels_.size());
    out_ += bracket;
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name, ill_formed_);
    out_ += layout_ == JsonLayout::pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::value(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void JsonWriter::value(std::uint64_t number) {
    before_value();
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::value(std::int64_t number) {
    before_value();
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::value(double number) {
    if (!std::isfinite(number)) {
        // null() calls before_value itself, so this branch must return before the call below;
        // otherwise an element would be counted twice and get a second comma.
        null();  // JSON has no form for NaN or infinity
        return;
    }
    before_value();
    std::array<char, 32> buffer{};
    // Unlike append_fraction, this form adds no ".0": 5.0 is written as 5 here but as 5.0 through
    // tree.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::value(std::string_view text) {
    before_value();
    append_json_string(out_, text, ill_formed_);
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

// Only the separator before the text is supplied. In the pretty layout the inserted text keeps its
// own spacing and is not indented again.
void JsonWriter::raw(std::string_view json) {
    before_value();
    out_ += json;
}

// Recurses once per nesting level, so stack use grows with the depth of the value. The parameter
// hides the member functions of the same name, hence this->value.
void JsonWriter::tree(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::boolean:
            this->value(value.get<bool>());
            break;
        case Type::number_unsigned:
            this->value(value.get<std::uint64_t>());
            break;
        case Type::number_integer:
            this->value(value.get<std::int64_t>());
            break;
        case Type::number_float: {
            const double number = value.get<double>();
            if (!std::isfinite(number)) {
                null();
                break;
            }
            before_value();
            append_fraction(out_, number);
            break;
        }
        case Type::string:
            this->value(value.get_ref<const std::string&>());
            break;
        case Type::array:
            begin_array();
            for (const auto& element : value) tree(element);
            end_array();
            break;
        case Type::object:
            begin_object();
            for (auto it = value.begin(); it != value.end(); ++it) {
                key(it.key());
                tree(it.value());
            }
            end_object();
            break;
        case Type::null:
        case Type::discarded:
        // Binary and discarded values have no JSON form; writing null keeps the member or element
        // in place, so a key is never left without a value.
        case Type::binary:
            null();
            break;
    }
}

}  // namespace noctavo
