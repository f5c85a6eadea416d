// The file name a download is saved under, from the name the server
// suggests: a plain name inside the download folder, short enough for the
// file system and never one that an entry of the folder holds already.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The name given when the suggested one is unusable.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";
// How many numbered alternatives are tried before the plain name is returned.
inline constexpr int MAX_NUMBERED_DOWNLOAD_NAMES = 9999;

// The suggested name reduced to its last path component without control
// characters, cut to at most max_bytes bytes of UTF-8 keeping its extension,
// and numbered ("name (1).ext" ...) while `taken` says a folder entry holds
// it. When every number is taken the plain name is returned, and the caller's
// refusal to overwrite decides.
std::string download_file_name(std::string_view suggested, std::size_t max_bytes,
                               const std::function<bool(const std::string& name)>& taken);

}  // namespace platform
