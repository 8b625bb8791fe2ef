#pragma once
// The merge of a pipeline's reflected stages into one resource layout: constant buffers with
// their members, the resources of each descriptor set and the push constants, each item named
// by the hash of its name, seen by the OR of its stages' bits and bound to a semantic by the
// pass's semantic bindings. A set for which the pass names a declared resource-list layout
// takes the declared resources. One builder serves one pipeline description and owns the
// arrays it hands out until it is destroyed.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "krx/effects/EffectPipelineDescHelper.h"
#include "krx/services/Hasher.h"
#include "krx/shaders/ShaderReflection.h"

// {hash of a name, hash of the semantic bound to it}.
struct KRXSemanticBinding {
    uint64_t nameHash;
    uint64_t semanticHash;
};

struct KRXConstantDesc {
    uint64_t uid;
    uint64_t semanticHash;
    uint32_t offset;
    uint32_t elementSize;
    uint32_t arraySize;
};

struct KRXConstantBufferDesc {
    uint64_t uid;
    uint32_t set;
    uint32_t binding;
    uint32_t size;
    uint32_t visibility;
    uint32_t memberCount;
    KRXConstantDesc* members;
};

struct KRXPushConstantDesc {
    uint64_t uid;
    uint64_t semanticHash;
    uint32_t size;
    uint32_t offset;
    uint32_t visibility;
};

// One descriptor set's resources (named apart from the resource context's record of a list).
struct KRXPipelineResourceListDesc {
    uint32_t set;
    uint32_t count;
    const KRXResourceDesc* resources;
};

namespace Zelk::KRX {

// The three arrays of a finalised layout (null when empty).
struct PipelineLayoutArrays {
    uint32_t constantBufferCount;
    const KRXConstantBufferDesc* constantBuffers;
    uint32_t pushConstantCount;
    const KRXPushConstantDesc* pushConstants;
    uint32_t resourceListCount;
    const KRXPipelineResourceListDesc* resourceLists;
};

// The resource-list layouts declared under their uids.
class DeclaredLayouts {
public:
    virtual ~DeclaredLayouts() = default;
    // True with the declared resources when a layout was declared under `uid`.
    virtual bool find(uint64_t uid, uint32_t* count, const KRXResourceDesc** resources) const = 0;
};

// Declared layouts kept by uid, in declaration order.
class DeclaredLayoutMap final : public DeclaredLayouts {
public:
    bool find(uint64_t uid, uint32_t* count, const KRXResourceDesc** resources) const override;
    std::unordered_map<uint64_t, std::vector<KRXResourceDesc>> layouts;
};

constexpr uint32_t KRX_LAYOUT_SET_SLOTS = 8;

class PipelineLayoutBuilder {
public:
    explicit PipelineLayoutBuilder(const IKRXHasher* hasher);
    ~PipelineLayoutBuilder();
    PipelineLayoutBuilder(const PipelineLayoutBuilder&) = delete;
    PipelineLayoutBuilder& operator=(const PipelineLayoutBuilder&) = delete;

    // The layout uid the pass names for descriptor set 0 to 7 (0 when it names none).
    void setLayoutUid(uint32_t set, uint64_t uid);
    // One stage's reflection, with the stage's bit and the pass's semantic bindings.
    void mergeReflection(const KRXShaderReflectionData& data, uint32_t stage, const KRXSemanticBinding* bindings,
                         uint32_t bindingCount);
    void mergeReflection2(const KRXShaderReflectionData2& data, uint32_t stage, const KRXSemanticBinding* bindings,
                          uint32_t bindingCount);
    // Builds the arrays once; they stay valid and unmoved until the builder is destroyed.
    PipelineLayoutArrays finalize(const DeclaredLayouts& declared);

    struct Tables;

private:
    std::unique_ptr<Tables> tables;
};

} // namespace Zelk::KRX
