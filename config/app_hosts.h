// APP_HOSTS: the web application's two hosts, compared as whole texts with a
// parsed URL's host. The first is the front end's own host, taken from
// FRONTEND_ORIGIN, so a window's start page always counts as the
// application's; the second is the account host.
#pragma once

#include <array>
#include <string_view>

#include "config/settings.h"

namespace config {

namespace detail {

// The host part of an absolute URL text: between "//" (and any user
// information) and the port, path, query or fragment.
constexpr std::string_view url_text_host(std::string_view url) {
    auto start = url.find("//");
    if (start == std::string_view::npos) return {};
    auto rest = url.substr(start + 2);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

// Settings are compared character for character with the parser's lower-case
// hosts, so a host setting must already be in that form.
constexpr bool is_lower_case_host(std::string_view host) {
    if (host.empty() || host.starts_with('.') || host.ends_with('.')) return false;
    for (char c : host)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

}  // namespace detail

inline constexpr std::array<std::string_view, 2> APP_HOSTS = {detail::url_text_host(FRONTEND_ORIGIN), ACCOUNT_HOST};

static_assert(detail::is_lower_case_host(APP_HOSTS[0]), "FRONTEND_ORIGIN needs a lower-case host");
static_assert(detail::is_lower_case_host(APP_HOSTS[1]), "ACCOUNT_HOST must be a lower-case host name");
static_assert(detail::is_lower_case_host(PAYMENT_DOMAIN), "PAYMENT_DOMAIN must be a lower-case domain");

}  // namespace config
