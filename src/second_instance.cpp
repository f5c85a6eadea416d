// A later launch handed its arguments over: show the main window.
#include "src/main_window.h"
#include "src/second_instance.h"

namespace quillo {

void on_second_instance(platform::AppHandle& app, std::vector<std::string>, std::string) { show_main_window(app); }

}  // namespace quillo
