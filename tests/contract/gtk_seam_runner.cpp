// The seam contract table on the GTK backend, under an X server: the
// application runs on the process's main thread, the cases on a thread of
// their own. The window's close button and a page's script stand in for the
// user and the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/objects.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/process.h"
#include "tests/contract/seam_contract.h"

namespace {

GtkWindow* toplevel(const platform::Window& w) { return platform::gtk::toplevel_of(*w.object().handle); }

WebKitWebView* web_view(const platform::Window& w) {
    GtkWindow* window = toplevel(w);
    GtkWidget* child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

class GtkSeam : public seam_contract::DesktopSeamBackend {
public:
    std::string name() const override { return "gtk"; }

    bool close_as_user(const platform::Window& window) override {
        platform::run_on_main_thread_wait(app(), [&window] {
            if (GtkWindow* w = toplevel(window)) {
                // The close button's request reaches a window that the
                // display knows of.
                gtk_widget_realize(GTK_WIDGET(w));
                gtk_window_close(w);
            }
            return 0;
        });
        return wait_until([this, &window] { return !platform::window_get_by_label(app(), window.label()); });
    }

    void page_requests_new_window(const platform::Window& window, const std::string& target) override {
        ASSERT_TRUE(wait_until([this, &window] {
            return platform::run_on_main_thread_wait(app(), [&window] {
                WebKitWebView* view = web_view(window);
                return view && !webkit_web_view_is_loading(view);
            });
        })) << "the page never finished loading";
        struct Run {
            std::atomic<bool> done{false};
        };
        auto run = std::make_shared<Run>();
        platform::run_on_main_thread_wait(app(), [&window, &target, run] {
            WebKitWebView* view = web_view(window);
            // As a page whose user clicked would: scripts may open windows.
            webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
            const std::string script = "window.open('" + target + "'); 0";
            auto* keep = new std::shared_ptr<Run>(run);
            // window.open asks the program before the script goes on, so the
            // request is answered once the script has finished.
            auto finished = [](GObject*, GAsyncResult*, gpointer data) {
                auto* r = static_cast<std::shared_ptr<Run>*>(data);
                (*r)->done = true;
                delete r;
            };
#if WEBKIT_CHECK_VERSION(2, 40, 0)
            webkit_web_view_evaluate_javascript(view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                                finished, keep);
#else
            webkit_web_view_run_javascript(view, script.c_str(), nullptr, finished, keep);
#endif
            return 0;
        });
        ASSERT_TRUE(wait_until([&run] { return run->done.load(); })) << "the page's script never finished";
    }

    std::string page_address(const platform::Window& window) override {
        return platform::run_on_main_thread_wait(app(), [&window] {
            WebKitWebView* view = web_view(window);
            const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
            return std::string(uri ? uri : "");
        });
    }

    std::size_t toplevel_count() override {
        return platform::run_on_main_thread_wait(app(), [] {
            GList* windows = gtk_window_list_toplevels();
            std::size_t count = 0;
            for (GList* l = windows; l; l = l->next)
                if (gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_TOPLEVEL) ++count;
            g_list_free(windows);
            return count;
        });
    }
};

GtkSeam backend;

// Private per-user folders for the run, so the web views' profiles start
// empty and nothing of the user's is touched.
std::filesystem::path private_home() {
    std::string pattern = (std::filesystem::temp_directory_path() / "seam-contract-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    std::filesystem::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    for (auto [var, sub] : {std::pair{"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
                            {"XDG_CACHE_HOME", ".cache"}, {"XDG_STATE_HOME", ".local/state"}}) {
        std::filesystem::create_directories(home / sub);
        setenv(var, (home / sub).c_str(), 1);
    }
    return home;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::filesystem::path home = private_home();
    if (home.empty()) return 2;
    return platform::program_startup(
        [&home] {
            platform::detail::at_process_end([home] {
                std::error_code ignored;
                std::filesystem::remove_all(home, ignored);
            });
            backend.run_cases();
        },
        argc, argv);
}
