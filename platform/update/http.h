// The update service's HTTP client: one GET over libcurl, certificate and
// host-name verification always on, proxies from the environment.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/error.h"
#include "platform/updater.h"

namespace platform::update_detail {

struct HttpRequest {
    std::string url;
    HttpHeaders headers;  // sent as given; the caller adds Accept
};

// Called once the final response's status is known, with the status and the
// announced length (-1 when none), then with each chunk of a 2xx body. A
// false answer stops the transfer.
struct HttpSink {
    std::function<bool(long status, std::int64_t length)> on_status;
    std::function<bool(std::span<const std::uint8_t>)> on_chunk;
};

// The final status, or the client's error text.
Result<long> http_get(const HttpRequest& request, const HttpSink& sink);

// The proxy for a URL of the scheme from the environment, "" for none.
std::string proxy_from_environment(std::string_view scheme);

}  // namespace platform::update_detail
