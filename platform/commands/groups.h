// Private to platform/commands: the handlers of each group's file, listed in
// the command table.
#pragma once

#include "platform/commands.h"

namespace platform::commands {

// The event group.
void event_listen(CommandCall& call);
void event_unlisten(CommandCall& call);
void event_emit_command(CommandCall& call);
void event_emit_to_command(CommandCall& call);

// The window group.
void window_hide_command(CommandCall& call);

}  // namespace platform::commands
