// Private to the POSIX objects and the desktop backend that links them: a
// folder only this user can reach, for files others must not read or plant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::posix {

// The folder is this user's only: a folder, not a link, owned by the
// effective user, with no access for anyone else.
Status check_private_folder(const std::string& path);

// The user's runtime folder ($XDG_RUNTIME_DIR) when it names a private
// folder as things are now; none when it is unset, missing or shared.
std::optional<std::string> user_runtime_folder();

// The folder of the name in the temporary folder ($TMPDIR, or /tmp). With
// make, it is made with mode 0700 when missing; either way it is checked
// the same way.
Result<std::string> private_temporary_folder(std::string_view name, bool make);

// The user's runtime folder when it is a private folder; else the folder of
// the fallback name in the temporary folder, made when missing.
Result<std::string> private_runtime_folder(std::string_view fallback_name);

}  // namespace platform::posix
