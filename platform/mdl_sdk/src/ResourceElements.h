#pragma once
// Database elements "Image", "Lightprofile" and "Bsdf_measurement". Relative file names are
// looked up in the resource paths in order, then in the current folder.

#include "platform/mdl_sdk/src/Database.h"
#include "platform/mdl_sdk/src/RuntimeLog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

struct ResourceEnvironment {
    std::function<std::vector<std::string>()> resourcePaths;
    std::shared_ptr<const RuntimeLog> log;
};

// The existing regular file `name` stands for, absolute; empty when there is none.
std::string resolveResourceFile(const std::string& name, const std::vector<std::string>& resourcePaths);

void registerResourceClasses(Database& database, const ResourceEnvironment& environment);

} // namespace mdlrt
