#pragma once
// The reflection of the post-effect records: a table of eleven operations through which
// clients list, find, read and write the fields of an effect's record without its layout.
#include <cstdint>

#include "krx/postfx/PostFXDescs.h"

// The public view of one field of an effect's record; members not set are zero.
struct KRXDataFieldInfo {
    uint32_t type;
    uint64_t handle;
    char path[65]; // the first 64 characters of the full path
    uint32_t flags;
    uint32_t annotationCount;
    const KRXDataFieldAnnotation* annotations; // valid while the reflection lives
};

// One annotation value an annotation provider replaces.
struct KRXDataFieldAnnotationOverride {
    uint64_t fieldId; // bits 8-31 select the field
    uint64_t kind;    // low 6 bits
    const void* value;
};

struct KRXPostFXDescLayout;

struct KRXPostFXAnnotationQuery {
    const KRXPostFXDescLayout* layout;
    int64_t kind; // effect kind of the layout's description, -1 when it has none
    uint64_t callerValue;
    uint32_t capacity;
    uint32_t* count;
    KRXDataFieldAnnotationOverride* buffer; // null when only the count is wanted
    int32_t* result;
};
using KRXPostFXAnnotationProvider = void (*)(const KRXPostFXAnnotationQuery* query);

// Results: 0 success, 1 not found or buffer too small, -2 a kind without a record.
struct KRXPostFXReflection {
    void* context;
    int32_t (*listFields)(void* context, int32_t kind, uint32_t* count, KRXDataFieldInfo* items);
    uint32_t (*getDescSize)(void* context, int32_t kind);
    int32_t (*fillDefaults)(void* context, int32_t kind, void* record);
    // The three value operations answer 1 and touch nothing for a kind without a record or a
    // handle that is not one of the kind's fields.
    int32_t (*setFieldValue)(void* context, int32_t kind, void* record, uint64_t handle, const void* value);
    int32_t (*getFieldValue)(void* context, int32_t kind, const void* record, uint64_t handle, void* destination);
    void* (*getFieldPointer)(void* context, int32_t kind, void* base, uint64_t handle);
    bool (*fieldIdEquals)(void* context, uint64_t a, uint64_t b);
    int32_t (*listStrings)(void* context, uint32_t* count, const char** strings);
    int32_t (*queryAnnotationProvider)(void* context, int32_t kind, uint64_t callerValue, uint32_t* count,
                                       KRXDataFieldAnnotationOverride* buffer);
    int32_t (*findFieldByPath)(void* context, int32_t kind, const char* path, KRXDataFieldInfo* out);
    int32_t (*findFieldByName)(void* context, int32_t kind, int32_t declaringKind, const char* key,
                               KRXDataFieldInfo* out);
};
static_assert(sizeof(KRXPostFXReflection) == 96);

// Builds the layouts of the twelve descriptions; the provider may be null.
KRXPostFXReflection KRXPostFX_CreateReflection(KRXPostFXAnnotationProvider provider);
KRXPostFXReflection KRXPostFX_CreateDefaultReflection();
// Frees the reflection's context with its layouts; the table must not be used afterwards.
void KRXPostFX_DestroyReflection(KRXPostFXReflection* reflection);
