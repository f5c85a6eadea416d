// A program that starts as the shell does on a machine without the web view
// runtime, down to the seams of this backend: the runtime test, then the
// missing-runtime dialog until the user closes it, then the fatal exit code.
// The missing-runtime test drives it beside the real program.
#include "config/settings.h"
#include "platform/native.h"
#include "platform/web_view.h"

namespace {
constexpr int FATAL_START = 101;
}

int main() {
    if (platform::native::web_view_runtime_available()) return 0;
    (void)platform::native::task_dialog_show(platform::runtime_missing_dialog(config::RUNTIME_DOWNLOAD_PAGE),
                                             [](const std::string&) {});
    return FATAL_START;
}
