/*
 * Performs one HTTP GET over libcurl and follows redirects itself, one hop at a time, so that each
 * target can be checked for https and the hops can be counted. http_get sets up a single easy
 * handle with headers, peer and host verification, an optional extra certificate authority, proxy
 * exclusions and stall limits. It then loops, giving each hop a fresh Transfer that on_write and
 * take_status share, so that the sink sees only the final response. An exception from the sink is
 * caught inside the libcurl callback and thrown again after curl_easy_perform returns. on_progress
 * lets an abandoned async worker cut a transfer.
 */
#include "platform/update/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/async.h"
#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/url.h"

namespace platform::update_detail {
namespace {

// In these templates the first field is the request's address and the second is the reason.
constexpr std::string_view ERR_CLIENT = "error building the HTTP client: {}";
constexpr std::string_view ERR_REQUEST = "error sending request for url ({}): {}";
constexpr std::string_view ERR_BODY = "error reading response body for url ({}): {}";
constexpr std::string_view WHY_NOT_HTTPS = "the address {} does not use https";
constexpr std::string_view WHY_REDIRECT_NOT_HTTPS = "the redirect to {} does not use https";
constexpr std::string_view WHY_TOO_MANY_REDIRECTS = "more than {} redirects";
constexpr long MAX_REDIRECTS = 10;
// Far above the size of any system's certificate bundle.
constexpr std::size_t CA_BUNDLE_LIMIT = std::size_t{64} << 20;

// A variable that is set but empty counts as unset, so env_pair then falls back to the lowercase
// spelling.
std::optional<std::string> env(const char* name) {
    auto v = native::env_value(name);
    if (v && v->empty()) return std::nullopt;
    return v;
}
std::optional<std::string> env_pair(const char* upper, const char* lower) {
    if (auto v = env(upper)) return v;
    return env(lower);
}

// An address that cannot be parsed yields an empty scheme, which then fails every https check in
// http_get.
std::string scheme_of(const std::string& url) {
    auto parsed = url_parse(url);
    return parsed ? std::string(parsed->scheme()) : std::string();
}

// A certificate bundle's text; empty when there is none or it cannot be read.
std::string read_bundle(const char* path) {
    // The path is null when libcurl reports no default bundle.
    if (!path) return {};
    return read_regular_file(path, CA_BUNDLE_LIMIT).value_or(std::string());
}

// One hop of the request: a redirect's answer is consumed here, only the
// final answer reaches the sink.
struct Transfer {
    const HttpSink* sink;
    CURL* curl;
    // Set on the first take_status call of a hop, so the status logic runs once per hop even
    // though take_status is called from on_write and again after the transfer.
    bool status_taken = false;
    bool redirect = false;
    // Tells a stop requested by the sink apart from a libcurl failure, since both make
    // curl_easy_perform report an error.
    bool stopped_by_sink = false;
    std::exception_ptr thrown;
};

// A hop counts as a redirect only for a 3xx status with a location libcurl could resolve. A 3xx
// status without one is final and reaches the sink. take_status returns false only when on_status
// refuses.
bool take_status(Transfer& t) {
    if (t.status_taken) return true;
    t.status_taken = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    char* next = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_URL, &next);
    if (status >= 300 && status <= 399 && next) {
        t.redirect = true;
        return true;
    }
    // The value stays -1 when the length is unknown, as the sink expects.
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t.sink->on_status && !t.sink->on_status(status, length)) {
        t.stopped_by_sink = true;
        return false;
    }
    return true;
}

// Nothing may unwind through libcurl: an exception of the sink is kept and
// thrown again once the transfer has stopped.
std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    try {
        // Returning anything other than size * n makes libcurl abort with a write error, which
        // http_get ignores when stopped_by_sink is set.
        if (!take_status(t)) return 0;
        // A redirect's body is accepted and discarded.
        if (t.redirect) return size * n;
        // The span points into libcurl's buffer and is valid only during this call.
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data), size * n);
        if (t.sink->on_chunk && !t.sink->on_chunk(bytes)) {
            t.stopped_by_sink = true;
            return 0;
        }
        return size * n;
    } catch (...) {
        t.thrown = std::current_exception();
        return 0;
    }
}

// Called by libcurl about once a second while a transfer waits, and with
// every block: a transfer of a worker whose run time has ended is cut.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return async_work_abandoned() ? 1 : 0; }

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

// For https, HTTPS_PROXY is tried first; for http, HTTP_PROXY is tried first. ALL_PROXY is the
// fallback in both cases. HTTP_PROXY is skipped when REQUEST_METHOD is set (a CGI environment),
// where a request's Proxy header would show up as that variable.
std::string proxy_from_environment(std::string_view scheme) {
    std::optional<std::string> chosen;
    if (scheme == "https") chosen = env_pair("HTTPS_PROXY", "https_proxy");
    else if (scheme == "http" && !env("REQUEST_METHOD")) chosen = env_pair("HTTP_PROXY", "http_proxy");
    if (!chosen) chosen = env_pair("ALL_PROXY", "all_proxy");
    // An empty string set as CURLOPT_PROXY makes libcurl use no proxy at all, so the proxy choice
    // comes only from this function.
    return chosen.value_or("");
}

std::expected<long, HttpFailure> http_get(const HttpRequest& request, const HttpSink& sink) {
    // Every failure quotes the original request.url, even after a redirect, and the stage picks
    // the body or request template.
    const auto failure = [&](HttpStage stage, std::string_view why) {
        return std::unexpected(
            HttpFailure{Error{fmt::format(fmt::runtime(stage == HttpStage::Body ? ERR_BODY : ERR_REQUEST), request.url, why)},
                        stage});
    };
    std::string url = request.url;
    std::string scheme = scheme_of(url);
    if (scheme != "https" && !(request.allow_http && scheme == "http"))
        return failure(HttpStage::Request, fmt::format(fmt::runtime(WHY_NOT_HTTPS), url));

    // A function-local static, so curl_global_init runs once, on the first call.
    static CurlGlobal global;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return failure(HttpStage::Request, fmt::format(fmt::runtime(ERR_CLIENT), "out of memory"));
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // On success the result is the same list, or a new head when the list was empty. Releasing
        // first keeps reset from freeing the nodes it is about to own. On failure, headers still
        // owns the old list.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return failure(HttpStage::Request, fmt::format(fmt::runtime(ERR_CLIENT), "out of memory"));
        headers.release();
        headers.reset(grown);
    }
    const std::optional<std::string> no_proxy = env_pair("NO_PROXY", "no_proxy");
    // The buffer serves every hop and is cleared before each one.
    char errbuf[CURL_ERROR_SIZE] = {};
    // A stall timeout of zero becomes one second.
    const long stall_seconds = std::max<long>(1, static_cast<long>(request.stall_timeout.count()));

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // libcurl copies string options, so the temporary string may end after this statement.
    curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(UPDATER_USER_AGENT).c_str());
    // Each redirect is checked and followed here, not by libcurl.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.allow_http ? "http,https" : "https");
    // Even when the first address may use http, a redirect target may only use https.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The extra authority is trusted beside the platform's bundle, which a
    // bundle of our own would otherwise replace.
    if (auto ca_file = native::tls_extra_ca_file()) {
        char* platform_bundle = nullptr;
        // This is libcurl's default bundle path, which may be null.
        curl_easy_getinfo(c, CURLINFO_CAINFO, &platform_bundle);
        // The newline keeps the last certificate of one bundle from running into the first of the
        // other.
        std::string ca_bundle = read_bundle(platform_bundle) + "\n" + read_bundle(ca_file->c_str());
        // With CURL_BLOB_COPY, libcurl keeps its own copy, so ca_bundle may end with this block.
        curl_blob blob{ca_bundle.data(), ca_bundle.size(), CURL_BLOB_COPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (no_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy->c_str());
    // Timeouts then use no signals, which libcurl requires in a multithreaded process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
    // A stalled connection or transfer fails; one that keeps moving never
    // runs out of time.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stall_seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, UPDATER_STALL_RATE);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    // The process's end never waits for a transfer: it is cut, and the task
    // that made it ends here without a word.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    // Without this, libcurl never calls on_progress.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    for (long redirects = 0;; ++redirects) {
        // When a status comes back this way, no transfer is made; the sink gets that status with
        // length 0 and no chunks.
        if (auto status = native::http_answer_locally(url)) {
            if (sink.on_status) sink.on_status(*status, 0);
            return *status;
        }
        // A fresh Transfer resets every flag for the hop, and the handle keeps its options between
        // hops.
        Transfer t{&sink, c};
        errbuf[0] = '\0';
        std::string proxy = proxy_from_environment(scheme);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
        // t lives only for this hop, which is long enough because libcurl uses it only inside
        // curl_easy_perform.
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        CURLcode rc = curl_easy_perform(c);
        // This runs before the result is examined, so a transfer cut for an abandoned worker is
        // not reported as a failure.
        async_end_if_abandoned();
        if (t.thrown) std::rethrow_exception(t.thrown);
        if (rc != CURLE_OK && !t.stopped_by_sink) {
            std::string why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
            // Body is chosen only when the final status was already known; a failure before that,
            // or during a redirect, is a request failure.
            return failure(t.status_taken && !t.redirect ? HttpStage::Body : HttpStage::Request, why);
        }
        // This call reaches on_status for a response with no body, such as 204, and returns the
        // status at once when the sink refused it.
        if (!take_status(t) || !t.redirect) {
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            return status;
        }
        char* next = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
        // CURLINFO_REDIRECT_URL is already resolved against the current address.
        url = next;
        scheme = scheme_of(url);
        if (scheme != "https") return failure(HttpStage::Request, fmt::format(fmt::runtime(WHY_REDIRECT_NOT_HTTPS), url));
        // redirects starts at 0, so ten redirects are followed; the eleventh redirect answer, seen
        // while redirects is 10, fails.
        if (redirects + 1 > MAX_REDIRECTS)
            return failure(HttpStage::Request, fmt::format(fmt::runtime(WHY_TOO_MANY_REDIRECTS), MAX_REDIRECTS));
    }
}

}  // namespace platform::update_detail
