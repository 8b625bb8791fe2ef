// Switches of the shadow-catching material, fixed when a pipeline is made (specialisation constants 8 and 9).
#ifndef SHADOW_CATCHING_MATERIAL_BRDF_SPECIALIZATION_CONSTANTS_H
#define SHADOW_CATCHING_MATERIAL_BRDF_SPECIALIZATION_CONSTANTS_H

layout(constant_id = 8) const bool SHADOW_CATCHER_REFLECTIONS = true;
layout(constant_id = 9) const bool SHADOW_CATCHER_INDIRECT = false;

#endif
