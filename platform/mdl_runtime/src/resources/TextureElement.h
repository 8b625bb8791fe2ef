#pragma once
// Database element "Texture": an image element's name and a gamma.

#include "platform/mdl_runtime/src/database/ElementDatabase.h"

namespace mdlrt {

void registerTextureClass(ElementDatabase& database);

} // namespace mdlrt
