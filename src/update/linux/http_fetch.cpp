#include "update/http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace noctavo::update {
namespace {

struct EasyCloser {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    const HttpRequest* request;
    CURL* easy;
    std::string body;
    bool too_large = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer->body.size() + length > transfer->request->max_bytes) {
        transfer->too_large = true;
        return 0;  // makes curl stop with a write error
    }
    transfer->body.append(data, length);
    if (transfer->request->on_chunk) {
        curl_off_t total = -1;
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        transfer->request->on_chunk(
            length, total >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
    }
    return length;
}

}  // namespace

Result<HttpResponse> http_get(const HttpRequest& request) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyCloser> easy(curl_easy_init());
    if (!easy) return fail("the network library could not start a request");
    std::unique_ptr<curl_slist, ListCloser> headers;
    for (const auto& header : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (!grown) return fail("the network library ran out of memory");
        (void)headers.release();
        headers.reset(grown);
    }

    Transfer transfer{&request, easy.get(), {}, false};
    char error_text[CURL_ERROR_SIZE] = "";
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Noctavo-updater");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // we run off the main thread
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, request.timeout_seconds);
    // A transfer slower than 1 byte/s for a minute has stalled.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(e);
    if (transfer.too_large) return fail("the server's answer is larger than expected");
    if (code != CURLE_OK)
        return fail(std::string("the update server could not be reached: ") +
                    (error_text[0] ? error_text : curl_easy_strerror(code)));
    HttpResponse response;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace noctavo::update
