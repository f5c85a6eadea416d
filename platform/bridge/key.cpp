// The per-run invoke key.
#include <sodium.h>

#include <array>

#include "platform/bridge.h"
#include "platform/z85.h"

namespace platform::bridge {

std::string make_invoke_key() {
    if (sodium_init() < 0) std::abort();  // no random generator: nothing can be trusted
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    auto key = z85_encode(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return key ? std::move(*key) : std::string();
}

}  // namespace platform::bridge
