#pragma once
// Database elements "Image", "Lightprofile" and "Bsdf_measurement". Relative file names are
// looked up in the resource paths in order, then in the current folder; a name
// "<container>:<member>" reads a member of an MDL archive or MDLE file. An image of a
// file has its header checked through the runtime's image codecs when it is named and its
// pixels decoded when its canvas is first asked for, then kept.

#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"
#include "platform/mdl_runtime/src/RuntimeLog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

struct ResourceEnvironment {
    std::function<std::vector<std::string>()> resourcePaths;
    std::shared_ptr<const RuntimeLog> log;
    std::shared_ptr<const ImageCodecs> imageCodecs = {};
};

// The existing regular file `name` stands for, absolute (or `name` itself for an existing
// container member "<container>:<member>"); empty when there is none.
std::string resolveResourceFile(const std::string& name, const std::vector<std::string>& resourcePaths);

void registerResourceClasses(ElementDatabase& database, const ResourceEnvironment& environment);

// The canvas of the image's frame and tile, as get_canvas(frame, uvtile, 0) gives it (one
// reference for the caller); rowsDecoded hears the part of its rows decoded where this call
// decodes that file.
const mi::neuraylib::ICanvas* imageCanvas(const mi::neuraylib::IImage& image, mi::Size frame, mi::Size uvtile,
                                          const std::function<void(float)>& rowsDecoded);

} // namespace mdlrt
