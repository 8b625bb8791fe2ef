// What texture lookups of the scene need: the scene's bindings and the material texture record.
#ifndef TEXTURE_INCLUDES_H
#define TEXTURE_INCLUDES_H

#include "common/interop_types/texture_index_mtl.h"
#include "include/scene_bindings.h"

#endif
