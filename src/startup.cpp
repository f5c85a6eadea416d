// run: assembles the application, builds the context on a thread of its
// own, builds the application and hands the main thread to the event loop.
#include <fmt/format.h>

#include "config/context.h"
#include "platform/app.h"
#include "platform/autostart.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/thread.h"
#include "platform/trace.h"
#include "platform/window_state.h"
#include "src/lib.h"
#include "src/main_window.h"
#include "src/second_instance.h"
#include "src/setup.h"
#include "src/startup.h"

namespace quillo {

platform::AppBuilder configure_app_builder() {
    auto builder = platform::app_builder_new();
    platform::builder_add_plugin(builder, platform::single_instance_plugin(on_second_instance));
    auto state = platform::window_state_builder();
    state.denylist = {std::string(WINDOW_STATE_DENIED_LABEL)};
    state.flags = TRACKED_STATE_FLAGS;
    platform::builder_add_plugin(builder, platform::window_state_plugin(std::move(state)));
    platform::builder_add_plugin(builder, platform::opener_plugin());
    platform::builder_add_plugin(builder, platform::autostart_plugin({std::string(START_HIDDEN_ARG)}));
    platform::builder_set_setup_hook(builder, setup_shell);
    platform::builder_add_window_event_listener(builder, hide_on_close_request);
    return builder;
}

[[noreturn]] void run() {
    platform::trace_step("run");
    // 1-7. Assemble the builder.
    auto builder = configure_app_builder();

    // 8. The built-in context, on a thread with a large stack.
    auto thread = platform::spawn_thread_with_stack(std::string(CONTEXT_THREAD_NAME), CONTEXT_THREAD_STACK_SIZE,
                                                    [] { return std::any(config::run_build_context({})); });
    if (!thread) platform::fatal(fmt::format("{}: {}", THREAD_SPAWN_FAILED_MESSAGE, thread.error().text));
    auto joined = platform::join_thread(std::move(*thread));
    if (!joined) {
        platform::stderr_print(CONTEXT_PANIC_MESSAGE);
        platform::process_exit(FATAL_START_EXIT_CODE);
    }
    auto context = std::any_cast<platform::Context>(std::move(*joined));
    platform::trace_step("context built");

    // 9. The application.
    auto app = platform::app_build(std::move(builder), std::move(context));
    if (!app) platform::fatal(fmt::format("{}: {}", BUILD_FAILED_MESSAGE, app.error().text));
    platform::trace_step("application built");

    // 10. The event loop, for the rest of the process.
    platform::app_run(std::move(*app), [](platform::AppHandle&, const platform::RunEvent&) {});
}

int program_main(int argc, char** argv) { return platform::program_startup([] { run(); }, argc, argv); }

}  // namespace quillo
