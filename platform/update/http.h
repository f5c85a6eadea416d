// The update service's HTTP client: one GET over libcurl, certificate and
// host-name verification always on, proxies from the environment, redirects
// followed to https only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "platform/error.h"
#include "platform/updater.h"

namespace platform::update_detail {

struct HttpRequest {
    std::string url;
    HttpHeaders headers;  // sent as given; the caller adds Accept
    // The first address may use http (the insecure-transport switch); a
    // redirect is followed only to https either way.
    bool allow_http = false;
    // A transfer below UPDATER_STALL_RATE for this long fails.
    std::chrono::seconds stall_timeout = UPDATER_STALL_TIMEOUT;
};

// Called once the final response's status is known, with the status and the
// announced length (-1 when none), then with each chunk of a 2xx body. A
// false answer stops the transfer. An exception thrown by either stops the
// transfer and leaves http_get.
struct HttpSink {
    std::function<bool(long status, std::int64_t length)> on_status;
    std::function<bool(std::span<const std::uint8_t>)> on_chunk;
};

// Where a request failed: before the final status (no answer), or while its
// body was read.
enum class HttpStage { Request, Body };
struct HttpFailure {
    Error error;
    HttpStage stage = HttpStage::Request;
};

// The final status, or the client's error text.
std::expected<long, HttpFailure> http_get(const HttpRequest& request, const HttpSink& sink);

// The proxy for a URL of the scheme from the environment, "" for none.
std::string proxy_from_environment(std::string_view scheme);

}  // namespace platform::update_detail
