// The web view runtime on WebKitGTK: whether the engine can run (the linked
// library is at least the version the program was built against and its web
// process helper is installed beside it), and the user's interface locale
// from the environment.
#include <dlfcn.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/native.h"
#include "platform/web_view.h"

namespace platform::native {
namespace {

// The helpers' folder beside the library, named after its API version.
constexpr const char* HELPER_FOLDER = "webkit2gtk-4.1";
constexpr const char* WEB_PROCESS_HELPER = "WebKitWebProcess";

unsigned version(unsigned major, unsigned minor, unsigned micro) { return major * 1000000 + minor * 1000 + micro; }

bool web_process_helper_present() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) || !info.dli_fname) return false;
    gchar* library_folder = g_path_get_dirname(info.dli_fname);
    gchar* helper = g_build_filename(library_folder, HELPER_FOLDER, WEB_PROCESS_HELPER, nullptr);
    bool present = g_file_test(helper, G_FILE_TEST_IS_EXECUTABLE);
    g_free(helper);
    g_free(library_folder);
    return present;
}

}  // namespace

bool web_view_runtime_available() {
    const unsigned linked = version(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
    if (linked < version(WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION)) return false;
    return web_process_helper_present();
}

std::optional<std::string> user_interface_locale() {
    return posix_locale_name([](std::string_view name) -> std::optional<std::string> {
        const char* value = g_getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace platform::native
