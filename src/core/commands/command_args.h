#pragma once

// Typed reading of a command's named arguments from the page's argument object. A
// missing key or a value of the wrong type refuses the call before any body runs, with
// the shell's invalid-arguments text:
//   invalid args `minutes` for command `activate`: invalid type: string "30", expected u32
//   invalid args `minutes` for command `extend_session`: command extend_session missing required key minutes

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/result.h"

namespace noctavo {

// "invalid args `KEY` for command `COMMAND`: DETAIL"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_key_detail(std::string_view command, std::string_view key);

// What a value is, in the words of the reader's detail ("string \"30\"", "floating point `30.5`").
std::string describe_json_value(const nlohmann::json& value);

// Each reader looks `key` up in `args` (an object) and fails with the whole text above.
Result<std::uint32_t> read_u32_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
// A missing key and null both give "no value".
Result<std::optional<std::uint32_t>> read_optional_u32_arg(const nlohmann::json& args, std::string_view command,
                                                           std::string_view key);
Result<std::uint64_t> read_u64_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
Result<bool> read_bool_arg(const nlohmann::json& args, std::string_view command, std::string_view key);

// The argument's value itself, or the missing-key failure.
Result<const nlohmann::json*> find_arg(const nlohmann::json& args, std::string_view command, std::string_view key);

}  // namespace noctavo
