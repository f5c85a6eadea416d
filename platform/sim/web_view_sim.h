// Test controls of the headless web view environment: the task dialogs the
// program shows (a dialog blocks the program's UI thread until the test
// closes it, as a modal dialog does) and files dragged onto a window's web
// view. The runtime test's answer and the user's locale are StartOptions.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/web_view.h"

namespace platform::sim {

// Every dialog shown by the current process, in order, open or closed.
std::vector<TaskDialog> dialogs_shown();
// Waits until a dialog is open; false on timeout or when the process ended.
bool wait_dialog_open(std::chrono::milliseconds timeout = std::chrono::seconds(5));
bool dialog_open();

// Clicks a link of the open dialog; only a dialog with hyperlinks on has
// links, and only targets its content names. The dialog's link handler runs
// on the UI thread and this returns once it has. False when nothing was
// clicked.
bool click_dialog_link(const std::string& href);

// How the user closes a dialog: its button, or Esc and the close box, which
// work only when the dialog allows cancellation.
enum class DialogClose { Button, Cancel };
// Closes the open dialog; false when it stays open (or none is).
bool close_dialog(DialogClose how = DialogClose::Button);

// Drags files over the window's web view to the point (physical pixels in
// the page) and drops them there, or takes them away again (drop false).
// A web view that leaves drops to its page records the dropped files in
// WindowInfo::page_drops; otherwise the window reports DragEnter, DragOver
// and DragDrop (or DragLeave). False without such a window.
bool drag_files(const std::string& label, const std::vector<std::string>& paths, int x, int y, bool drop = true);

}  // namespace platform::sim
