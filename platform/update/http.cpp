#include "platform/update/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>

namespace platform::update_detail {
namespace {

constexpr std::string_view ERR_CLIENT = "error building the HTTP client: {}";
constexpr std::string_view ERR_REQUEST = "error sending request for url ({}): {}";
constexpr std::string_view ERR_BODY = "error reading response body for url ({}): {}";

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}
const char* env_pair(const char* upper, const char* lower) {
    if (const char* v = env(upper)) return v;
    return env(lower);
}

struct Transfer {
    const HttpSink* sink;
    CURL* curl;
    bool status_sent = false;
    bool stopped_by_sink = false;
};

bool deliver_status(Transfer& t) {
    if (t.status_sent) return true;
    t.status_sent = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t.sink->on_status && !t.sink->on_status(status, length)) {
        t.stopped_by_sink = true;
        return false;
    }
    return true;
}

std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    if (!deliver_status(t)) return 0;
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data), size * n);
    if (t.sink->on_chunk && !t.sink->on_chunk(bytes)) {
        t.stopped_by_sink = true;
        return 0;
    }
    return size * n;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

std::string proxy_from_environment(std::string_view scheme) {
    const char* chosen = nullptr;
    if (scheme == "https") chosen = env_pair("HTTPS_PROXY", "https_proxy");
    else if (scheme == "http" && !env("REQUEST_METHOD")) chosen = env_pair("HTTP_PROXY", "http_proxy");
    if (!chosen) chosen = env_pair("ALL_PROXY", "all_proxy");
    return chosen ? chosen : "";
}

Result<long> http_get(const HttpRequest& request, const HttpSink& sink) {
    if (auto status = native::http_answer_locally(request.url)) {
        if (sink.on_status) sink.on_status(*status, 0);
        return *status;
    }
    static CurlGlobal global;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail(fmt::format(fmt::runtime(ERR_CLIENT), "out of memory"));
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return fail(fmt::format(fmt::runtime(ERR_CLIENT), "out of memory"));
        headers.release();
        headers.reset(grown);
    }
    std::string scheme = request.url.substr(0, request.url.find(':'));
    std::string proxy = proxy_from_environment(scheme);
    const char* no_proxy = env_pair("NO_PROXY", "no_proxy");
    auto ca_file = native::tls_extra_ca_file();
    char errbuf[CURL_ERROR_SIZE] = {};
    Transfer t{&sink, curl.get()};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(UPDATER_USER_AGENT).c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    if (no_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK && !t.stopped_by_sink) {
        std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        if (t.status_sent) return fail(fmt::format(fmt::runtime(ERR_BODY), request.url, why));
        return fail(fmt::format(fmt::runtime(ERR_REQUEST), request.url, why));
    }
    if (!deliver_status(t) && !t.stopped_by_sink) return fail(fmt::format(fmt::runtime(ERR_REQUEST), request.url, ""));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace platform::update_detail
