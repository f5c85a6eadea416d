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
//
// Requests to the IPC origin.
// The engine hands a request's body to the program's process before any
// handler of the program sees the request. The extension stops, in the
// page's process, every request to the IPC origin's scheme that could carry
// a body and lacks the run's key, which it learns from its initialization
// data: only the bridge's own sender (which bounds what it sends) moves a
// body to the program.
#pragma once

namespace platform::gtk {

// The initialization data of a new web process, "(ass)": the refused
// navigation targets still awaited, and the page bridge's key of this run
// ("" when the context has none: every request to the IPC origin that could
// carry a body is stopped).
inline constexpr const char* EXTENSION_DATA_TYPE = "(ass)";

}  // namespace platform::gtk

namespace platform::gtk::frames {

// Extension to view, once per page: the extension runs in the page's process.
inline constexpr const char* READY = "frames.ready";
// View to its page: a refused navigation target, "(s)"; the reply says it is stored.
inline constexpr const char* REFUSED = "frames.refused";
// Extension to view: the refused target was requested by the page's own
// document (true, the request stopped: the engine reports the navigation
// failed, with no address) or by a sub-frame (false), "(sb)".
inline constexpr const char* DECIDED = "frames.decided";

}  // namespace platform::gtk::frames

namespace platform::gtk::bridge_messages {

// Extension to view: a web message posted by a document of the page, "(ssb)":
// the text, the address of the document that posted it, and whether that
// document is the main frame's.
inline constexpr const char* MESSAGE = "bridge.message";
inline constexpr const char* MESSAGE_TYPE = "(ssb)";

// The IPC origin's private scheme.
inline constexpr const char* IPC_SCHEME = "ipc";

}  // namespace platform::gtk::bridge_messages
