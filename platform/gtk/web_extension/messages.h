// The messages between the program's web views and their web-process
// extension, which sees the frame of each navigation request and of each
// web message.
//
// Navigations.
// The program cannot tell, when it judges a navigation, which frame it is
// for. A navigation it refuses is named to the extension of the page's
// process first (REFUSED, answered once stored) and only then let through
// to the request stage; the extension stops the request when it is the
// page's own document and lets a sub-frame's load proceed, and tells the view
// which it was (DECIDED). Only then is a refused page navigation handed to
// the system. A web process started later learns the targets still awaited
// from its initialization data.
#pragma once

namespace platform::gtk::frames {

// Extension to view, once per page: the extension runs in the page's process.
inline constexpr const char* READY = "frames.ready";
// View to its page: a refused navigation target, "(s)"; the reply says it is stored.
inline constexpr const char* REFUSED = "frames.refused";
// Extension to view: the refused target was requested by the page's own
// document (true, the request stopped: the engine reports the navigation
// failed, with no address) or by a sub-frame (false), "(sb)".
inline constexpr const char* DECIDED = "frames.decided";
// The initialization data of a new web process: the targets awaited, "as".
inline constexpr const char* INITIAL_TYPE = "as";

}  // namespace platform::gtk::frames

namespace platform::gtk::bridge_messages {

// Extension to view: a web message posted by a document of the page, "(ssb)":
// the text, the address of the document that posted it, and whether that
// document is the main frame's.
inline constexpr const char* MESSAGE = "bridge.message";
inline constexpr const char* MESSAGE_TYPE = "(ssb)";

}  // namespace platform::gtk::bridge_messages
