#include "core/commands/command_args.h"

#include <limits>

#include "core/base/json_write.h"

namespace noctavo {

namespace {

// The integer value of a JSON number written without fraction or exponent, if any.
struct IntegerValue {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

std::optional<IntegerValue> integer_of(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return IntegerValue{false, value.get<std::uint64_t>()};
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 0) return IntegerValue{false, static_cast<std::uint64_t>(v)};
        return IntegerValue{true, static_cast<std::uint64_t>(-(v + 1)) + 1};
    }
    return std::nullopt;
}

std::string integer_text(const IntegerValue& v) {
    std::string text = v.negative ? "-" : "";
    text += std::to_string(v.magnitude);
    return text;
}

template <typename T>
Result<T> read_unsigned(const nlohmann::json& value, std::string_view command, std::string_view key, std::uint64_t max,
                        std::string_view type_name) {
    const auto integer = integer_of(value);
    if (!integer) {
        return fail(invalid_args_text(
            command, key, "invalid type: " + describe_json_value(value) + ", expected " + std::string(type_name)));
    }
    if (integer->negative || integer->magnitude > max) {
        return fail(invalid_args_text(
            command, key,
            "invalid value: integer `" + integer_text(*integer) + "`, expected " + std::string(type_name)));
    }
    return static_cast<T>(integer->magnitude);
}

}  // namespace

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(detail);
}

std::string missing_key_detail(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string describe_json_value(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::string:
            return "string " + json_text(value);
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + integer_text(*integer_of(value)) + "`";
        case nlohmann::json::value_t::number_float:
            // The shortest text that reads back to the same value, keeping the ".0" of a
            // whole number.
            return "floating point `" + json_text(value) + "`";
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

Result<const nlohmann::json*> find_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
    if (args.is_object()) {
        const auto it = args.find(key);
        if (it != args.end()) return &*it;
    }
    return fail(invalid_args_text(command, key, missing_key_detail(command, key)));
}

Result<std::uint32_t> read_u32_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto found = find_arg(args, command, key);
    if (!found) return fail(found.error());
    return read_unsigned<std::uint32_t>(**found, command, key, std::numeric_limits<std::uint32_t>::max(), "u32");
}

Result<std::optional<std::uint32_t>> read_optional_u32_arg(const nlohmann::json& args, std::string_view command,
                                                           std::string_view key) {
    auto found = find_arg(args, command, key);
    if (!found || (*found)->is_null()) return std::optional<std::uint32_t>{};
    auto value = read_unsigned<std::uint32_t>(**found, command, key, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!value) return fail(value.error());
    return std::optional<std::uint32_t>{*value};
}

Result<std::uint64_t> read_u64_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto found = find_arg(args, command, key);
    if (!found) return fail(found.error());
    return read_unsigned<std::uint64_t>(**found, command, key, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<bool> read_bool_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto found = find_arg(args, command, key);
    if (!found) return fail(found.error());
    if (!(*found)->is_boolean()) {
        return fail(
            invalid_args_text(command, key, "invalid type: " + describe_json_value(**found) + ", expected a boolean"));
    }
    return (*found)->get<bool>();
}

}  // namespace noctavo
