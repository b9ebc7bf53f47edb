#pragma once
// HTTPS GET requests: libcurl on Linux (update/linux/), WinHTTP on Windows
// (update/windows/). Only HTTPS is spoken, redirects included, and the
// server's certificate is always checked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace noctavo::update {

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    // Extra trust anchors (a PEM file) in place of the system's; empty in the program.
    std::string ca_file;
    long timeout_seconds = 0;  // 0: no overall limit (a stalled transfer still ends)
    std::size_t max_bytes = std::size_t{1} << 20;
    // A piece of the body arrived: its length, and the total when the server announced it.
    std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Fails only when no answer came (network, TLS, size limit); any status is an answer.
Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace noctavo::update
