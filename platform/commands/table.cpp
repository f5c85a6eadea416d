// The command table: every command with a handler, by group, and dispatch.
#include <array>

#include "platform/commands/groups.h"

namespace platform::commands {

namespace {

constexpr std::array TABLE = {
    CommandEntry{"event", "emit", event_emit_command},
    CommandEntry{"event", "emit_to", event_emit_to_command},
    CommandEntry{"event", "listen", event_listen},
    CommandEntry{"event", "unlisten", event_unlisten},
    CommandEntry{"window", "hide", window_hide_command},
};

}  // namespace

std::span<const CommandEntry> command_table() { return TABLE; }

bool dispatch(CommandCall& call, std::string_view group) {
    for (const CommandEntry& entry : TABLE)
        if (entry.group == group && entry.command == call.name) {
            entry.handler(call);
            return true;
        }
    return false;
}

}  // namespace platform::commands
