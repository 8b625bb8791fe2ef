#pragma once
// The field index of one description: every leaf field, nested records expanded, with its
// handle, full path and sorted annotations. Built once per reflection.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "krx/postfx/PostFXReflection.h"

struct KRXPostFXFieldEntry {
    uint64_t handle;
    KRXDataFieldDesc desc; // `offset` holds the absolute offset
    std::string path;
    std::vector<KRXDataFieldAnnotation> annotations; // ascending id, that is ascending kind
};

struct KRXPostFXDescLayout {
    uint32_t descId = 0;
    uint32_t visibleCount = 0;
    std::vector<KRXPostFXFieldEntry> entries; // ascending handle, that is absolute offset
};

// Called once per leaf field with the descriptor (absolute offset) and the enclosing path.
using KRXPostFXFieldVisitor = std::function<void(const KRXDataFieldDesc&, const std::string&)>;

std::string KRXPostFX_JoinFieldPath(const std::string& path, const char* key);
// descId must be 1-12.
void KRXPostFX_VisitFields(uint32_t descId, KRXPostFXFieldVisitor visitor);
KRXPostFXDescLayout KRXPostFX_BuildDescLayout(uint32_t descId, KRXPostFXAnnotationProvider provider);
