// The single-instance guard: a later launch hands its working directory and
// arguments to the running instance and ends with status 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"

namespace platform {

using SecondInstanceCallback =
    std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

Plugin single_instance_plugin(SecondInstanceCallback callback);

}  // namespace platform
