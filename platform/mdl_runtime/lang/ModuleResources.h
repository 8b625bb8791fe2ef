#pragma once
// Database elements for the resource files named by loaded modules: textures with their
// images, light profiles and measured BSDFs, stored once per file under fixed names.

#include "platform/mdl_runtime/lang/TypeTable.h"
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"

#include "mi/Runtime.h"

#include <string>

namespace mdlrt::lang {

struct ModuleResource {
    TypeKind kind = TypeKind::Texture;
    // Resolved: an absolute path, or "<container>:<member>".
    std::string file;
    // Textures: 0 default, 1 linear, 2 sRGB; and the selector ("" for none).
    int gamma = 0;
    std::string selector;
    // False when the module is only described: the texture names its image unstored, and no
    // pixel of the file is read.
    bool decodeImage = true;
};

// The DB name of the element, stored in `transaction` on first use:
// - textures "MI_default_texture_<file>_<default|linear|srgb>[_<selector>]" over the image
//   "MI_default_image_<file>", decoded through the image codecs when there are any (without
//   codecs, or when the resource is not to be decoded, the texture names an image that is not
//   stored; uv-tile patterns are not decoded);
// - "MI_default_lightprofile_<file>" (counter-clockwise, the file's own angles);
// - "MI_default_bsdf_measurement_<file>".
// Empty when the file cannot be read or decoded, with the reason in `warning`; `damaged` is
// false when the file is valid but of a form the runtime does not read (IES type A or B).
std::string moduleResourceElement(mi::neuraylib::ITransaction& transaction, const ModuleResource& resource,
                                  const ImageCodecs* codecs, std::string& warning, bool& damaged);

} // namespace mdlrt::lang
