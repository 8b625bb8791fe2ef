// Switches of the standard material's lobes, fixed when a pipeline is made (specialisation constants 0 to 4).
#ifndef OQM_SPECIALIZATION_CONSTANTS_H
#define OQM_SPECIALIZATION_CONSTANTS_H

layout(constant_id = 0) const bool OQM_ENABLE_COAT = true;
layout(constant_id = 1) const bool OQM_ENABLE_SHEEN = true;
layout(constant_id = 2) const bool OQM_ENABLE_TRANSMISSION = true;
layout(constant_id = 3) const bool OQM_ENABLE_THIN_FILM = true;
layout(constant_id = 4) const bool OQM_ENABLE_MULTIPLE_SCATTERING = true;

#endif
