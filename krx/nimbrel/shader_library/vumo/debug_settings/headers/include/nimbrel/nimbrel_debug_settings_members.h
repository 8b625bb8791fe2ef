// The members of the Nimbrel debug settings block, 32 bytes, included inside the block's record
// by the shaders and inside the mirrored record by host code.
uint diagnosticMode;     // DIAGNOSTIC_MODE_ of diagnostic_modes.h; 0 renders normally
float diagnosticScale;   // the value a diagnostic view maps to full scale
uint overrideRoughness;  // 1: every material's roughness is `roughnessOverride`
float roughnessOverride;
uint disableShadows;     // 1: lights are never shadowed
uint disableDirectLight; // 1: no light from the scene's lights
uint disableAmbient;     // 1: no ambient or environment light
uint voxelMarchSteps;    // the most cells a voxel march visits (0: 256)
