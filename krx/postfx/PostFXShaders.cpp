#include "krx/postfx/PostFXShaders.h"

#include <cstdlib>
#include <cstring>

const KRXEmbeddedText& Zelk::KRX::PostFX::shaderSource(const char* name)
{
    for (uint64_t i = 0; i < krxPostFXShaderTextsCount; ++i)
        if (std::strcmp(krxPostFXShaderTexts[i].key, name) == 0)
            return krxPostFXShaderTexts[i];
    // The registered names are fixed at build time: a missing one is a build fault.
    std::abort();
}
