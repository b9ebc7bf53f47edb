#include "core/base/json_read.h"

#include <iterator>

#include "core/base/json_write.h"

namespace noctavo::json_read {

namespace {

// Hands the text to the JSON parser byte by byte and publishes how many bytes it has
// taken, so that each value can note where it ended.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* base, const char* at, std::size_t* consumed)
        : base_(base), at_(at), consumed_(consumed) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        *consumed_ = static_cast<std::size_t>(at_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* base_;
    const char* at_;
    std::size_t* consumed_;
};

// Builds the tree from the parser's events. Containers beyond the nesting budget are
// kept as a marker and their content is dropped, so the tree never gets deep enough
// to make its own destruction a risk.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(const std::size_t* consumed) : consumed_(consumed) {}

    bool null() override { return scalar(Node::Kind::null); }
    bool boolean(bool value) override {
        if (Node* node = place(Node::Kind::boolean)) node->boolean = value;
        return true;
    }
    bool number_integer(number_integer_t value) override {
        // The parser reports only negative numbers here ("-0" included, read as zero).
        if (value >= 0) return number_unsigned(static_cast<number_unsigned_t>(value));
        if (Node* node = place(Node::Kind::negative_integer)) {
            node->signed_value = value;
            node->text = std::to_string(value);
        }
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (Node* node = place(Node::Kind::unsigned_integer)) {
            node->unsigned_value = value;
            node->text = std::to_string(value);
        }
        return true;
    }
    bool number_float(number_float_t, const string_t& digits) override {
        const bool whole = digits.find_first_of(".eE") == string_t::npos;
        if (Node* node = place(whole ? Node::Kind::big_integer : Node::Kind::fraction)) node->text = digits;
        return true;
    }
    bool string(string_t& value) override {
        if (Node* node = place(Node::Kind::string)) node->text = std::move(value);
        return true;
    }
    bool binary(binary_t&) override { return scalar(Node::Kind::null); }

    bool start_object(std::size_t) override { return open(Node::Kind::object); }
    bool key(string_t& key) override {
        if (skipping_ == 0) pending_key_ = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::array); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without
        // the library's tag.
        std::string text = error.what();
        if (const auto tag_end = text.find("] ");
            text.starts_with("[json.exception.") && tag_end != std::string::npos) {
            text.erase(0, tag_end + 2);
        }
        error_ = std::move(text);
        return false;
    }

    Node& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    Node* place(Node::Kind kind) {
        if (skipping_ > 0) return nullptr;
        Node* node = nullptr;
        if (open_.empty()) {
            node = &root_;
        } else {
            Node* parent = open_.back();
            if (parent->kind == Node::Kind::object) parent->keys.push_back(std::move(pending_key_));
            node = &parent->items.emplace_back();
        }
        node->kind = kind;
        node->end = *consumed_;
        return node;
    }
    bool scalar(Node::Kind kind) {
        place(kind);
        return true;
    }
    bool open(Node::Kind kind) {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        // The new container is level open_.size() + 1; the budget's last unit is never used.
        const bool too_deep = open_.size() + 1 >= nesting_budget;
        Node* node = place(too_deep ? Node::Kind::too_deep : kind);
        if (too_deep) {
            skipping_ = 1;
        } else {
            open_.push_back(node);
        }
        return true;
    }
    bool close() {
        if (skipping_ > 0) {
            --skipping_;
            return true;
        }
        open_.back()->end = *consumed_;
        open_.pop_back();
        return true;
    }

    const std::size_t* consumed_;
    Node root_;
    std::vector<Node*> open_;
    std::size_t skipping_ = 0;
    std::string pending_key_;
    std::string error_;
};

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Node convert(const nlohmann::json& value, std::size_t depth) {
    using Type = nlohmann::json::value_t;
    Node node;
    switch (value.type()) {
        case Type::null:
        case Type::discarded:
        case Type::binary:
            node.kind = Node::Kind::null;
            break;
        case Type::boolean:
            node.kind = Node::Kind::boolean;
            node.boolean = value.get<bool>();
            break;
        case Type::number_unsigned:
            node.kind = Node::Kind::unsigned_integer;
            node.unsigned_value = value.get<std::uint64_t>();
            node.text = std::to_string(node.unsigned_value);
            break;
        case Type::number_integer: {
            const auto v = value.get<std::int64_t>();
            if (v >= 0) {
                node.kind = Node::Kind::unsigned_integer;
                node.unsigned_value = static_cast<std::uint64_t>(v);
            } else {
                node.kind = Node::Kind::negative_integer;
                node.signed_value = v;
            }
            node.text = std::to_string(v);
            break;
        }
        case Type::number_float:
            node.kind = Node::Kind::fraction;
            node.text = json_text(value);
            break;
        case Type::string:
            node.kind = Node::Kind::string;
            node.text = value.get_ref<const std::string&>();
            break;
        case Type::array:
        case Type::object:
            if (depth + 1 >= nesting_budget) {
                node.kind = Node::Kind::too_deep;
                break;
            }
            node.kind = value.is_array() ? Node::Kind::array : Node::Kind::object;
            node.items.reserve(value.size());
            // Objects come in the value's own order: ascending byte order of the keys.
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (value.is_object()) node.keys.push_back(it.key());
                node.items.push_back(convert(*it, depth + 1));
            }
            break;
    }
    return node;
}

}  // namespace

Result<Document> parse_document(std::string_view bytes) {
    // The JSON library would skip a byte order mark; the file format has none.
    if (bytes.starts_with("\xEF\xBB\xBF")) return fail("unexpected byte order mark at line 1 column 1");
    std::size_t consumed = 0;
    TreeBuilder builder(&consumed);
    const CountingIterator first(bytes.data(), bytes.data(), &consumed);
    const CountingIterator last(bytes.data(), bytes.data() + bytes.size(), &consumed);
    // Not strict: the parser stops after the first value and the caller checks the rest,
    // after the value has been read, so that a wrong value is reported before the rest.
    if (!nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, false)) {
        return fail(builder.error());
    }
    return Document{std::move(builder.root()), consumed};
}

Node from_value(const nlohmann::json& value) { return convert(value, 0); }

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::null:
            return "null";
        case Node::Kind::boolean:
            return node.boolean ? "boolean `true`" : "boolean `false`";
        case Node::Kind::unsigned_integer:
        case Node::Kind::negative_integer:
        case Node::Kind::big_integer:
            return "integer `" + node.text + "`";
        case Node::Kind::fraction:
            return "floating point `" + node.text + "`";
        case Node::Kind::string:
            return "string \"" + node.text + "\"";
        case Node::Kind::array:
            return "sequence";
        case Node::Kind::object:
            return "map";
        case Node::Kind::too_deep:
            return "nested value";
    }
    return "value";
}

std::string Reader::position(std::size_t offset) const {
    const std::string_view text = *text_;
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // The column of the last byte taken (1-based), as a reader that stops there sees it.
    const std::size_t column = offset > line_start ? offset - line_start : 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void Reader::fail_at(const Node& node, std::string message) const {
    if (text_path()) message += position(node.end);
    throw ReadFailure{std::move(message)};
}

void Reader::invalid_type(const Node& node, std::string_view expected) const {
    enter(node);
    fail_at(node, "invalid type: " + describe(node) + ", expected " + std::string(expected));
}

void Reader::out_of_range(const Node& node, std::string_view expected) const {
    fail_at(node, "invalid value: " + describe(node) + ", expected " + std::string(expected));
}

void Reader::too_many_elements(const Node& array, std::size_t index) const {
    if (text_path()) {
        // Reported where the extra element begins, as any other trailing text would be.
        const std::string_view text = *text_;
        std::size_t offset = array.items[index - 1].end;
        while (offset < text.size() && (is_json_white_space(text[offset]) || text[offset] == ',')) ++offset;
        Node at;
        at.end = offset + 1;
        fail_at(at, "trailing characters");
    }
    fail_at(array, "invalid length " + std::to_string(array.items.size()) + ", expected fewer elements in array");
}

void Reader::check_trailing(const Document& document) const {
    const std::string_view text = *text_;
    for (std::size_t i = document.end; i < text.size(); ++i) {
        if (is_json_white_space(text[i])) continue;
        Node at;
        at.end = i + 1;
        fail_at(at, "trailing characters");
    }
}

void Reader::enter(const Node& node) const {
    if (node.kind == Node::Kind::too_deep) fail_at(node, "recursion limit exceeded");
}

bool Reader::holds_too_deep(const Node& node) {
    if (node.kind == Node::Kind::too_deep) return true;
    for (const Node& item : node.items) {
        if (holds_too_deep(item)) return true;
    }
    return false;
}

bool Reader::read_bool(const Node& node) const {
    if (node.kind != Node::Kind::boolean) invalid_type(node, "a boolean");
    return node.boolean;
}

std::string Reader::read_text(const Node& node) const {
    if (node.kind != Node::Kind::string) invalid_type(node, "a string");
    return node.text;
}

std::array<bool, 7> Reader::read_days(const Node& node) const {
    enter(node);
    if (node.kind != Node::Kind::array) invalid_type(node, "an array of length 7");
    std::array<bool, 7> days{};
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        if (i == days.size()) too_many_elements(node, i);
        days[i] = read_bool(node.items[i]);
    }
    if (node.items.size() < days.size()) {
        fail_at(node, "invalid length " + std::to_string(node.items.size()) + ", expected an array of length 7");
    }
    return days;
}

std::string_view Reader::width_name(std::size_t bytes) {
    switch (bytes) {
        case 1:
            return "u8";
        case 2:
            return "u16";
        case 4:
            return "u32";
        default:
            return "u64";
    }
}

}  // namespace noctavo::json_read
