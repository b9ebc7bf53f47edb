#include "core/base/json_write.h"

#include <array>
#include <charconv>
#include <cmath>

namespace noctavo {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (const char ch : text) {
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
    out += '"';
}

void JsonWriter::new_line(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Separators and indentation owed before a value, a key or an opening bracket.
void JsonWriter::before_value() {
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
    before_value();
    out_ += bracket;
    levels_.push_back(Level{});
}

void JsonWriter::close(char bracket) {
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
    append_json_string(out_, name);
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
        null();  // JSON has no form for NaN or infinity
        return;
    }
    before_value();
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::value(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

}  // namespace noctavo
