#pragma once
// The GLSL 4.30 sources of the post-effect passes, embedded at build time from postfx/shaders/
// and keyed by shader name ("fullscreenVert", "fullscreenFrag", ...).
#include "krx/nimbrel/NimbrelEmbeddedText.h"

extern const KRXEmbeddedText krxPostFXShaderTexts[];
extern const uint64_t krxPostFXShaderTextsCount;

namespace Zelk::KRX::PostFX {
// The source of a shader name; every name the backend registers is embedded.
const KRXEmbeddedText& shaderSource(const char* name);
} // namespace Zelk::KRX::PostFX
