// Test controls of the headless external opener: what it was asked to open
// or reveal, in order, and a switch that makes every request fail. Each new
// process starts with an empty record and a working opener.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::sim {

std::vector<std::string> opener_opened_urls();
std::vector<std::string> opener_revealed_paths();
// From now on every open and reveal fails with this error text (and is not
// recorded); std::nullopt makes them succeed again.
void opener_fail_with(std::optional<std::string> error_text);
// Forgets what was recorded and makes requests succeed.
void opener_reset();

}  // namespace platform::sim
