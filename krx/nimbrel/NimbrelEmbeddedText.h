#pragma once
// A text embedded in the program at build time (cmake/EmbedFiles.cmake): its key, its bytes
// and their count, which includes the terminating NUL.
#include <cstdint>

struct KRXEmbeddedText {
    const char* key;
    const char* text;
    uint64_t length;
};

// The 35 built-in effect descriptions, keyed by effect name, in the order the table is built.
extern const KRXEmbeddedText krxNimbrelBuiltinEffectTexts[];
extern const uint64_t krxNimbrelBuiltinEffectTextsCount;

// The embedded shader library, keyed by relative path ("shaders/...", "vumo/...").
extern const KRXEmbeddedText krxNimbrelShaderIncludeTexts[];
extern const uint64_t krxNimbrelShaderIncludeTextsCount;
