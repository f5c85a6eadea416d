// The bounded read of the file seam's implementations: the rest of an open
// file, of the size its metadata gave, through the system's read call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/native_file.h"

namespace platform::native {

// read_some(data, room) reads at most room bytes into data and returns how
// many it read (0 at the end) or the error. A size past max_bytes, or a file
// that grows past it while it is read, is TooLarge; nothing past the bound
// is read.
template <class ReadSome>
FileResult<std::string> read_bounded(std::uint64_t size, std::size_t max_bytes, ReadSome read_some) {
    const auto too_large = [] { return std::unexpected(FileError{FileErrorKind::TooLarge, 0, {}}); };
    if (size > max_bytes) return too_large();
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > max_bytes) return too_large();
            bytes.resize(std::min(max_bytes + 1, std::max<std::size_t>(have * 2, 4096)));
        }
        FileResult<std::size_t> n = read_some(bytes.data() + have, bytes.size() - have);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) break;
        have += *n;
        if (have > max_bytes) return too_large();
    }
    bytes.resize(have);
    return bytes;
}

}  // namespace platform::native
