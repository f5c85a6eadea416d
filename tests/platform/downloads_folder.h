// An absolute path in the user's downloads folder, in the platform's form,
// for the tests that hand such paths to the headless seams.
#pragma once

#include <string>
#include <string_view>

namespace quillo_test {

inline std::string in_downloads(std::string_view name) {
#ifdef _WIN32
    return "C:\\Users\\u\\Downloads\\" + std::string(name);
#else
    return "/home/u/Downloads/" + std::string(name);
#endif
}

}  // namespace quillo_test
