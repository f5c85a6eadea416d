// The window-state store: saves and restores window placement by label in
// ".window-state.json" of the application's configuration folder. Once added
// to the builder it acts by itself: it reads the file when the application is
// built, restores each new window that is not on the deny list, follows its
// moves and resizes and writes the file at the event loop's orderly exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

struct Monitor;

enum : std::uint32_t {
    STATE_SIZE = 1,
    STATE_POSITION = 2,
    STATE_MAXIMIZED = 4,
    STATE_VISIBLE = 8,
    STATE_DECORATIONS = 16,
    STATE_FULLSCREEN = 32,
    ALL_STATE_FLAGS = 63,
};

struct WindowStateSettings {
    std::vector<std::string> denylist;
    std::uint32_t flags = ALL_STATE_FLAGS;
};

WindowStateSettings window_state_builder();
// Cannot fail: an unreadable or damaged file only means an empty table.
Plugin window_state_plugin(WindowStateSettings settings);

inline constexpr std::string_view WINDOW_STATE_FILE_NAME = ".window-state.json";
// The file's bound, one for the reader and the writer: a longer file is not
// read (it counts as unreadable), and a table whose text would be longer is
// not written, so the earlier file stays as it was with every record in it.
// Pretty printing can make a compact file several times longer; the bound
// leaves room for that.
inline constexpr std::size_t WINDOW_STATE_FILE_LIMIT = std::size_t{4} << 20;

// One window's saved state. Sizes and positions are physical pixels; the
// position is the outer frame's top-left corner in virtual-screen
// coordinates, prev_x/prev_y what x/y held before the latest tracked move.
struct WindowStateRecord {
    std::uint32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0, prev_x = 0, prev_y = 0;
    bool maximized = false, visible = true, decorated = true, fullscreen = false;
    bool operator==(const WindowStateRecord&) const = default;
};

// Label (compared byte for byte) to record.
using WindowStateTable = std::map<std::string, WindowStateRecord, std::less<>>;

// Values nested this deep or deeper reject a file.
inline constexpr int WINDOW_STATE_MAX_DEPTH = 128;

// The file's text, strictly: the whole text passes or an error says why.
Result<WindowStateTable> window_state_parse(std::string_view text);
// The file's text: two-space pretty printing, fields in their fixed order,
// "{}" for an empty table, no final line break.
std::string window_state_print(const WindowStateTable& table);

// True when a corner of the rectangle (computed in signed 32-bit arithmetic)
// lies inside the monitor's half-open bounds.
bool monitor_intersects(const Monitor& monitor, std::int32_t x, std::int32_t y, std::uint32_t width,
                        std::uint32_t height);

}  // namespace platform
