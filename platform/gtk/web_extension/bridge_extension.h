// The web-process side of the page bridge's web messages.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk {

// Gives every frame's window the host's ipc object, and stops the requests
// to the IPC origin that could carry a body without the run's key.
void bridge_extension_initialize(WebKitWebExtension* extension, const char* key);

}  // namespace platform::gtk
