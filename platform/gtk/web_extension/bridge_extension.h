// The web-process side of the page bridge's web messages.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk {

// Gives every frame's window the host's ipc object.
void bridge_extension_initialize(WebKitWebExtension* extension);

}  // namespace platform::gtk
