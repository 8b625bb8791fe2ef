// Materials: an effect (one reference held), the effect's property layout and a value block in
// that layout, and a shader configuration id.
#include "krx/effects/Material.h"

#include <algorithm>
#include <cstring>

#include "krx/services/CoreServices.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/Hasher.h"
#include "krx/shaders/ShaderConfig.h"

namespace Zelk::KRX {
namespace {

struct MaterialServices {
    IKRXLogger* logger;
    IKRXMemory* memory;
    IKRXHasher* hasher;
    IKRXShaderConfig* shaderConfig;
};

MaterialServices& materialServices()
{
    static MaterialServices services{};
    return services;
}

// The value block's header sits just before its bytes.
struct ValueBlockHeader {
    uint32_t capacity;
    uint32_t length;
};

struct MaterialObject {
    KRXMaterial material;
    KRXEffect* effect;
    uint32_t shaderConfig;
    KRXPropertyLayout layout;
    uint8_t* values;
};

MaterialObject& objectOf(KRXMaterial* material)
{
    return *reinterpret_cast<MaterialObject*>(material);
}

ValueBlockHeader* headerOf(uint8_t* values)
{
    return values ? reinterpret_cast<ValueBlockHeader*>(values - sizeof(ValueBlockHeader)) : nullptr;
}

const KRXAllocator& heap()
{
    return *materialServices().memory->heap;
}

// Takes the effect's layout and makes the block as long as the layout, keeping its bytes.
void adoptLayout(MaterialObject& object)
{
    object.effect->getPropertyLayout(object.effect->reference.owner, &object.layout);
    const uint32_t size = object.layout.size;
    ValueBlockHeader* header = headerOf(object.values);
    const uint32_t length = header ? header->length : 0;
    if (size > length) {
        if (!header) {
            header = static_cast<ValueBlockHeader*>(heap().allocate(heap().userData, sizeof *header + size, 16));
            header->capacity = size;
        } else if (header->capacity <= size) {
            const uint32_t capacity = std::max(2 * header->capacity, size);
            header = static_cast<ValueBlockHeader*>(heap().reallocate(
                heap().userData, header, sizeof *header + header->capacity, sizeof *header + capacity));
            header->capacity = capacity;
        }
        object.values = reinterpret_cast<uint8_t*>(header + 1);
    }
    if (header)
        header->length = size;
}

// An effect rebuilt by a reload may have another layout: the copy is refreshed before every
// access, so offsets are never stale.
void refreshLayout(MaterialObject& object)
{
    if (!object.effect)
        return;
    KRXPropertyLayout current{};
    object.effect->getPropertyLayout(object.effect->reference.owner, &current);
    if (std::memcmp(&current, &object.layout, sizeof current) != 0)
        adoptLayout(object);
}

// The property's bytes when `size` bytes from its offset fit the layout, else null.
uint8_t* propertyBytes(KRXMaterial* owner, uint32_t index, uint64_t size)
{
    MaterialObject& object = objectOf(owner);
    refreshLayout(object);
    if (index >= object.layout.count || !object.values)
        return nullptr;
    const uint64_t offset = object.layout.offsets[index];
    return offset + size <= object.layout.size ? object.values + offset : nullptr;
}

void setData(KRXMaterial* owner, uint32_t index, uint64_t size, const void* src)
{
    if (uint8_t* bytes = propertyBytes(owner, index, size))
        std::memcpy(bytes, src, size);
}

void setValue(KRXMaterial* owner, uint32_t index, uint32_t value)
{
    setData(owner, index, sizeof value, &value);
}

void getData(KRXMaterial* owner, uint32_t index, uint64_t size, void* dst)
{
    if (const uint8_t* bytes = propertyBytes(owner, index, size))
        std::memcpy(dst, bytes, size);
}

void getValue(KRXMaterial* owner, uint32_t index, uint32_t* out)
{
    getData(owner, index, sizeof *out, out);
}

uint32_t findPropertyByHash(KRXMaterial* owner, uint64_t nameHash)
{
    KRXEffect* effect = objectOf(owner).effect;
    return effect ? effect->findPropertyByHash(effect->reference.owner, nameHash) : 0xFFFFFFFFu;
}

uint32_t findPropertyByName(KRXMaterial* owner, const char* name)
{
    KRXEffect* effect = objectOf(owner).effect;
    return effect ? effect->findPropertyByName(effect->reference.owner, name) : 0xFFFFFFFFu;
}

const IKRXShaderConfig& configs()
{
    return *materialServices().shaderConfig;
}

uint32_t setShaderOptions(KRXMaterial* owner, uint32_t count, const void* pairs)
{
    uint32_t& config = objectOf(owner).shaderConfig;
    return config = configs().setOptions(config, count, static_cast<const KRXShaderOptionValue*>(pairs));
}

uint32_t removeShaderOptions(KRXMaterial* owner, uint32_t count, const void* options)
{
    uint32_t& config = objectOf(owner).shaderConfig;
    return config = configs().removeOptions(config, count, static_cast<const KRXShaderOptionValue*>(options));
}

uint32_t getShaderOptionValue(KRXMaterial* owner, uint32_t optionId, int32_t* out)
{
    return configs().getOptionValue(objectOf(owner).shaderConfig, optionId, out);
}

uint32_t setShaderOption(KRXMaterial* owner, const char* name, int32_t value)
{
    uint32_t& config = objectOf(owner).shaderConfig;
    return config = configs().setOption(config, name, value);
}

uint32_t removeShaderOption(KRXMaterial* owner, const char* name)
{
    uint32_t& config = objectOf(owner).shaderConfig;
    return config = configs().removeOption(config, name);
}

uint32_t getShaderConfig(KRXMaterial* owner)
{
    return objectOf(owner).shaderConfig;
}

void setShaderConfig(KRXMaterial* owner, uint32_t id)
{
    objectOf(owner).shaderConfig = id;
}

KRXEffect* getEffect(KRXMaterial* owner)
{
    return objectOf(owner).effect;
}

void dropEffect(KRXEffect* effect)
{
    if (effect && --effect->reference.refCount <= 0)
        effect->reference.release(&effect->reference);
}

void setEffect(KRXMaterial* owner, KRXEffect* effect)
{
    MaterialObject& object = objectOf(owner);
    if (effect == object.effect)
        return;
    KRXEffect* previous = object.effect;
    object.effect = effect;
    if (effect) {
        ++effect->reference.refCount;
        adoptLayout(object);
    } else {
        object.layout = {};
    }
    dropEffect(previous);
}

uint64_t getReserved(KRXMaterial*)
{
    return 0;
}

void destroyMaterial(KRXMaterial* owner)
{
    MaterialObject* object = &objectOf(owner);
    dropEffect(object->effect);
    if (ValueBlockHeader* header = headerOf(object->values))
        heap().reallocate(heap().userData, header, sizeof *header + header->capacity, 0);
    heap().release(heap().userData, object);
}

void releaseMaterial(KRXMaterialReference* header)
{
    destroyMaterial(header->owner);
}

KRXMaterial* createMaterial()
{
    auto* object = static_cast<MaterialObject*>(heap().allocate(heap().userData, sizeof(MaterialObject), 16));
    std::memset(object, 0, sizeof *object);
    object->material = {setData,
                        setValue,
                        setValue,
                        setValue,
                        getData,
                        getValue,
                        getValue,
                        getValue,
                        findPropertyByHash,
                        findPropertyByName,
                        setShaderOptions,
                        removeShaderOptions,
                        getShaderOptionValue,
                        setShaderOption,
                        removeShaderOption,
                        getShaderConfig,
                        setShaderConfig,
                        getEffect,
                        setEffect,
                        getReserved,
                        destroyMaterial,
                        {releaseMaterial, 1, &object->material}};
    return &object->material;
}

const IKRXMaterial materialTable{createMaterial, nullptr};

} // namespace

const uint8_t* materialValues(const KRXMaterial* material)
{
    return reinterpret_cast<const MaterialObject*>(material)->values;
}

KRXPropertyLayout materialLayout(const KRXMaterial* material)
{
    return reinterpret_cast<const MaterialObject*>(material)->layout;
}

} // namespace Zelk::KRX

void krxMaterialModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX;
    MaterialServices& s = materialServices();
    if (phase == 0) {
        krxRequestCore(manager, s);
        krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &s.shaderConfig);
        manager->registerInterface("IKRXMaterial", sizeof(IKRXMaterial), &materialTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXMaterial", sizeof(IKRXMaterial));
        s.logger = nullptr;
        s.memory = nullptr;
        s.hasher = nullptr;
    }
}
