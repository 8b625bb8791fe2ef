// The records the scene's set is made of.
#ifndef SCENE_BINDING_INCLUDES_H
#define SCENE_BINDING_INCLUDES_H

#include "common/interop_types/disk_light.h"
#include "common/interop_types/emitting_material.h"
#include "common/interop_types/mx_material.h"
#include "common/interop_types/openpbr_material.h"
#include "common/interop_types/ostrell_standard_material.h"
#include "common/interop_types/rect_light.h"
#include "common/interop_types/scene_constants.h"
#include "common/interop_types/shadow_catching_material.h"
#include "common/interop_types/sphere_light.h"
#include "common/interop_types/sun_light.h"
#include "common/interop_types/utility_texture_indices.h"
#include "include/debug_settings.h"
#include "include/preparation/env_light/alias_method/stack_element.h"
#include "include/vertex.h"

#endif
