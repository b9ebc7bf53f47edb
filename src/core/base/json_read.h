#pragma once

// The reading rules shared by every stored record (settings and statistics): strict
// about kinds, widths and repeated keys, lenient about absence (a missing key takes
// the record's default, an unknown key is skipped), records in object or array form.
//
// Text is first parsed into a small tree that keeps members in document order, with
// repeated keys, the position where each value ended, and exact number kinds (so that
// 5.0 and 1e3 can be refused although they are whole). The tree keeps at most 127
// levels: a container that would be the 128th level is kept only as a marker, which is
// an error where a reader descends into it and harmless under a skipped key.
// Already-parsed values (a command's argument) are converted into the same tree and
// read by the same code, with the value path's own error texts and no positions.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace noctavo::json_read {

inline constexpr std::size_t nesting_budget = 128;

struct Node {
    enum class Kind : std::uint8_t {
        null,
        boolean,
        unsigned_integer,
        negative_integer,
        big_integer,  // digits without fraction or exponent, beyond 64 bits
        fraction,     // written with a fraction or an exponent
        string,
        array,
        object,
        too_deep,
    };
    Kind kind = Kind::null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    std::string text;               // a string's value, or a number's own digits
    std::vector<Node> items;        // array elements, or object member values
    std::vector<std::string> keys;  // object member keys, parallel to items
    std::size_t end = 0;            // bytes of the text read when the value was complete
};

// A parsed text: the first value and where it ended.
struct Document {
    Node root;
    std::size_t end = 0;
};

// Parses the first JSON value of `bytes` (leading JSON white space allowed, a byte
// order mark refused). What follows the value is left to `check_trailing`.
Result<Document> parse_document(std::string_view bytes);

// Converts an already-parsed value.
Node from_value(const nlohmann::json& value);

// Thrown inside readers; the entry points turn it into a Result.
struct ReadFailure {
    std::string text;
};

class Reader {
public:
    // `text` is the document for the text path (positions and text-path rules), or
    // nullptr for the value path.
    explicit Reader(const std::string_view* text) : text_(text) {}

    bool text_path() const { return text_ != nullptr; }

    [[noreturn]] void fail_at(const Node& node, std::string message) const;
    [[noreturn]] void invalid_type(const Node& node, std::string_view expected) const;
    // Only JSON white space may follow the document's value.
    void check_trailing(const Document& document) const;

    bool read_bool(const Node& node) const;
    std::string read_text(const Node& node) const;

    template <typename T>
    T read_unsigned(const Node& node) const {
        static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
        constexpr std::uint64_t max = std::numeric_limits<T>::max();
        const std::string_view expected = width_name(sizeof(T));
        switch (node.kind) {
            case Node::Kind::unsigned_integer:
                if (node.unsigned_value > max) out_of_range(node, expected);
                return static_cast<T>(node.unsigned_value);
            case Node::Kind::negative_integer:
            case Node::Kind::big_integer:
                out_of_range(node, expected);
            default:
                invalid_type(node, expected);
        }
    }

    // null is absent; anything else is read by `read`.
    template <typename T, typename Read>
    std::optional<T> read_optional(const Node& node, Read read) const {
        if (node.kind == Node::Kind::null) return std::nullopt;
        return read(node);
    }

    template <typename T, typename Read>
    std::vector<T> read_list(const Node& node, Read read) const {
        enter(node);
        if (node.kind != Node::Kind::array) invalid_type(node, "a sequence");
        std::vector<T> out;
        out.reserve(node.items.size());
        for (const Node& item : node.items) out.push_back(read(item));
        return out;
    }

    // Exactly seven booleans.
    std::array<bool, 7> read_days(const Node& node) const;

    // One record in object or array form. `Fields` is a list of {key, read} where read
    // is void(const Reader&, const Node&, Record&).
    template <typename Record, typename Fields>
    Record read_record(const Node& node, std::string_view struct_name, const Fields& fields) const {
        enter(node);
        Record record{};
        if (node.kind == Node::Kind::object) {
            std::array<bool, std::tuple_size_v<Fields>> seen{};
            for (std::size_t m = 0; m < node.items.size(); ++m) {
                const std::string& key = node.keys[m];
                std::size_t index = 0;
                for (; index < fields.size(); ++index) {
                    if (fields[index].key == key) break;
                }
                if (index == fields.size()) continue;  // unknown key: skipped whatever it holds
                if (seen[index]) fail_at(node.items[m], "duplicate field `" + key + "`");
                seen[index] = true;
                fields[index].read(*this, node.items[m], record);
            }
            return record;
        }
        if (node.kind == Node::Kind::array) {
            for (std::size_t i = 0; i < node.items.size(); ++i) {
                if (i == fields.size()) too_many_elements(node, i);
                fields[i].read(*this, node.items[i], record);
            }
            return record;
        }
        invalid_type(node, struct_name);
    }

    // Fails when a reader descends into a container beyond the nesting budget.
    void enter(const Node& node) const;
    // True when the value holds a container beyond the nesting budget.
    static bool holds_too_deep(const Node& node);

private:
    static std::string_view width_name(std::size_t bytes);
    [[noreturn]] void out_of_range(const Node& node, std::string_view expected) const;
    [[noreturn]] void too_many_elements(const Node& array, std::size_t index) const;
    std::string position(std::size_t offset) const;

    const std::string_view* text_;
};

// Describes a value the way the error texts name it: null, boolean `true`,
// integer `5`, floating point `5.0`, string "x", sequence, map.
std::string describe(const Node& node);

}  // namespace noctavo::json_read
