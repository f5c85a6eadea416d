// The single-instance guard as a service of the application. It does not do
// its real work yet: it lets every launch run as the first instance (no
// hand-off).
#include "platform/single_instance.h"

namespace platform {

namespace {
constexpr std::string_view SINGLE_INSTANCE_PLUGIN = "single-instance";
}  // namespace

Plugin single_instance_plugin(SecondInstanceCallback callback) {
    Plugin p;
    p.name = std::string(SINGLE_INSTANCE_PLUGIN);
    p.init = [callback = std::move(callback)](AppHandle&) { return ok(); };
    return p;
}

}  // namespace platform
