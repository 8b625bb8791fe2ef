/*
 * Folds the reflection of each shader stage into keyed tables, then freezes them into the flat
 * arrays of one pipeline layout. Both merge calls run the same template pass: blocks first,
 * because members look up their block, then members, resources and push constants. Items keep the
 * order in which they were first seen, and a stage that repeats one adds its visibility bit.
 * Layout uids can be set at any time before finalize, which completes counts, pointers and hashes
 * and returns pointers into the builder's own storage, so it comes last and runs once.
 */
#include "krx/effects/PipelineLayoutBuilder.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace Zelk::KRX {

namespace {

// Records are zero-filled whole, padding included: the constant buffer hash reads raw bytes.
template <class T>
T zeroed()
{
    T record;
    std::memset(&record, 0, sizeof record);
    return record;
}

uint64_t bindingKey(uint32_t set, uint32_t binding)
{
    // The cast precedes the shift because shifting a 32-bit value by 32 is undefined. Set 1,
    // binding 2 gives 0x0000000100000002, so two different pairs cannot share a key.
    return uint64_t(set) << 32 | binding;
}

// The semantic of the last binding naming `uid`; 0 when none does.
uint64_t semanticOf(uint64_t uid, const KRXSemanticBinding* bindings, uint32_t count)
{
    uint64_t semantic = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (bindings[i].nameHash == uid)
            semantic = bindings[i].semanticHash;
    return semantic;
}

} // namespace

namespace layout {

// A table by key that keeps its records in insertion order (the order the arrays get).
template <class Key, class Value>
class OrderedTable {
public:
    // The pointer leads into the vector, so an insert that grows the table can leave it dangling:
    // finish with it before the next insert.
    Value* find(Key key)
    {
        const auto it = index.find(key);
        return it == index.end() ? nullptr : &values[it->second];
    }
    Value& insert(Key key, const Value& value)
    {
        // The index offered is the size before the push, which is where a new record lands. For a
        // known key emplace changes nothing and the record is overwritten in its old place, so the
        // order holds.
        const auto [it, added] = index.emplace(key, values.size());
        if (added)
            values.push_back(value);
        else
            values[it->second] = value;
        return values[it->second];
    }
    std::vector<Value>& all() { return values; }

private:
    std::unordered_map<Key, size_t> index;
    std::vector<Value> values;
};

// The header's memberCount and members stay zero during merging; finalize fills them from the
// table beside it.
struct BufferEntry {
    KRXConstantBufferDesc header;
    OrderedTable<uint64_t, KRXConstantDesc> members;
};

struct SetEntry {
    uint32_t set;
    OrderedTable<uint64_t, KRXResourceDesc> resources;
};

} // namespace layout

struct PipelineLayoutBuilder::Tables {
    // Borrowed, not owned: it has to outlive the merges and finalize.
    const IKRXHasher* hasher;
    layout::OrderedTable<uint64_t, layout::BufferEntry> buffers;
    layout::OrderedTable<uint32_t, layout::SetEntry> sets;
    layout::OrderedTable<uint64_t, KRXPushConstantDesc> pushConstants;
    uint64_t layoutUids[KRX_LAYOUT_SET_SLOTS] = {};
    // These three are filled by finalize, and the pointers it returns lead into them, so they must
    // not grow afterwards.
    std::vector<KRXConstantBufferDesc> bufferArray;
    std::vector<KRXPipelineResourceListDesc> resourceListArray;
    std::vector<KRXPushConstantDesc> pushConstantArray;

    // A null name gives uid 0, so nameless items of one table fall together into a single entry.
    uint64_t uid(const char* name) const { return name ? hasher->hashString64(name) : 0; }

    layout::SetEntry& set(uint32_t index)
    {
        if (layout::SetEntry* entry = sets.find(index))
            return *entry;
        return sets.insert(index, {index, {}});
    }

    // A declaration joins its set once; later stages only add their bit.
    void declare(uint32_t setIndex, const KRXResourceDesc& resource)
    {
        // This reference stays good through the insert below, which grows the set's own resource
        // table and not the table of sets.
        layout::SetEntry& entry = set(setIndex);
        if (KRXResourceDesc* known = entry.resources.find(resource.uid))
            known->visibility |= resource.visibility;
        else
            entry.resources.insert(resource.uid, resource);
    }

    // The passes shared by both reflection records.
    template <class Data>
    void merge(const Data& data, uint32_t stage, const KRXSemanticBinding* bindings, uint32_t bindingCount)
    {
        // The first stage to reach a set and binding fixes the block's uid and size; later stages
        // only widen its visibility. Stage bits 1 and 2 on the same block end as visibility 3.
        for (uint32_t i = 0; i < data.uniformBufferCount; ++i) {
            const auto& buffer = data.uniformBuffers[i];
            const uint64_t key = bindingKey(buffer.set, buffer.binding);
            const uint64_t blockUid = uid(buffer.name);
            layout::BufferEntry* entry = buffers.find(key);
            if (!entry) {
                layout::BufferEntry added{zeroed<KRXConstantBufferDesc>(), {}};
                added.header.uid = blockUid;
                added.header.set = buffer.set;
                added.header.binding = buffer.binding;
                added.header.size = buffer.size;
                entry = &buffers.insert(key, added);
            }
            entry->header.visibility |= stage;
            // The block is also listed as a resource of its set, keyed there by name instead of
            // binding. Its constantBufferHash stays 0 for now, since later stages can still add
            // members.
            KRXResourceDesc declaration = zeroed<KRXResourceDesc>();
            declaration.uid = blockUid;
            declaration.semanticHash = blockUid; // a block is its own semantic
            declaration.type = KRXShaderResource_UniformBuffer;
            declaration.arraySize = 1;
            declaration.bindingPoint = buffer.binding;
            declaration.visibility = stage;
            declare(buffer.set, declaration);
        }
        for (uint32_t i = 0; i < data.uniformMemberCount; ++i) {
            const auto& member = data.uniformMembers[i];
            // Compiled only for a reflection record whose members have a flags field; with the
            // other kind every member goes on to the checks below.
            if constexpr (requires { member.flags; })
                if (member.flags & KRX_REFLECTION_FLAG_UNUSED)
                    continue;
            // An index beyond this stage's blocks has no block to join, so the member is dropped
            // before the array is read.
            if (member.bufferIndex >= data.uniformBufferCount)
                continue;
            const auto& buffer = data.uniformBuffers[member.bufferIndex];
            KRXConstantDesc constant = zeroed<KRXConstantDesc>();
            constant.uid = uid(member.name);
            constant.semanticHash = semanticOf(constant.uid, bindings, bindingCount);
            constant.offset = member.offset;
            // Uniform blocks have no runtime-sized members: a count of 0 is one element.
            constant.arraySize = member.arrayCount ? member.arrayCount : 1;
            // The reflected size spans the whole array: 64 bytes with a count of 4 give elements
            // of 16, and 64 bytes with a count of 0 give one element of 64.
            constant.elementSize = member.size / constant.arraySize;
            // bufferIndex counts within this stage's array only, so the shared table is searched
            // by set and binding. A member already added by an earlier stage is overwritten but
            // keeps its position.
            if (layout::BufferEntry* entry = buffers.find(bindingKey(buffer.set, buffer.binding)))
                entry->members.insert(constant.uid, constant);
        }
        for (uint32_t i = 0; i < data.resourceCount; ++i) {
            const auto& resource = data.resources[i];
            KRXResourceDesc declaration = zeroed<KRXResourceDesc>();
            declaration.uid = uid(resource.name);
            declaration.semanticHash = semanticOf(declaration.uid, bindings, bindingCount);
            declaration.type = static_cast<int32_t>(resource.type);
            // Unlike a block member's count, a count of 0 is passed on unchanged here.
            declaration.arraySize = resource.arrayCount;
            declaration.bindingPoint = resource.binding;
            declaration.visibility = stage;
            declare(resource.set, declaration);
        }
        for (uint32_t i = 0; i < data.pushConstantMemberCount; ++i) {
            const auto& member = data.pushConstantMembers[i];
            const uint64_t memberUid = uid(member.name);
            // Push constants are matched by name alone: the first stage's size, offset and
            // semantic stand, and later stages add their bit.
            if (KRXPushConstantDesc* known = pushConstants.find(memberUid)) {
                known->visibility |= stage;
                continue;
            }
            KRXPushConstantDesc constant = zeroed<KRXPushConstantDesc>();
            constant.uid = memberUid;
            constant.semanticHash = semanticOf(memberUid, bindings, bindingCount);
            constant.size = member.size;
            constant.offset = member.offset;
            constant.visibility = stage;
            pushConstants.insert(memberUid, constant);
        }
    }
};

PipelineLayoutBuilder::PipelineLayoutBuilder(const IKRXHasher* hasher)
    : tables(std::make_unique<Tables>())
{
    tables->hasher = hasher;
}

// Defined here because destroying the unique_ptr needs the complete Tables, which the header only
// declares.
PipelineLayoutBuilder::~PipelineLayoutBuilder() = default;

void PipelineLayoutBuilder::setLayoutUid(uint32_t set, uint64_t uid)
{
    // Sets from 8 up have no slot and are ignored; finalize gives them their reflected resources.
    if (set < KRX_LAYOUT_SET_SLOTS)
        tables->layoutUids[set] = uid;
}

void PipelineLayoutBuilder::mergeReflection(const KRXShaderReflectionData& data, uint32_t stage,
                                            const KRXSemanticBinding* bindings, uint32_t bindingCount)
{
    tables->merge(data, stage, bindings, bindingCount);
}

void PipelineLayoutBuilder::mergeReflection2(const KRXShaderReflectionData2& data, uint32_t stage,
                                             const KRXSemanticBinding* bindings, uint32_t bindingCount)
{
    tables->merge(data, stage, bindings, bindingCount);
}

PipelineLayoutArrays PipelineLayoutBuilder::finalize(const DeclaredLayouts& declared)
{
    Tables& t = *tables;
    static const char noBytes = 0;
    // Only now are the member tables complete, so their addresses can be stored. The header is
    // copied after its pointer and count are set; a later merge could move the members and leave
    // the copy stale.
    for (layout::BufferEntry& entry : t.buffers.all()) {
        std::vector<KRXConstantDesc>& members = entry.members.all();
        entry.header.memberCount = static_cast<uint32_t>(members.size());
        entry.header.members = members.empty() ? nullptr : members.data();
        t.bufferArray.push_back(entry.header);
    }
    // The loop covers sets that some stage mentioned, so a layout uid named for an unused set
    // yields no list.
    for (layout::SetEntry& entry : t.sets.all()) {
        std::vector<KRXResourceDesc>& resources = entry.resources.all();
        for (KRXResourceDesc& resource : resources) {
            if (resource.type != KRXShaderResource_UniformBuffer)
                continue;
            layout::BufferEntry* buffer = t.buffers.find(bindingKey(entry.set, resource.bindingPoint));
            const std::vector<KRXConstantDesc>* members = buffer ? &buffer->members.all() : nullptr;
            // The hash runs over the raw records in table order, so the same members met in
            // another order hash differently. A block without members hashes zero bytes from a
            // valid address.
            resource.constantBufferHash =
                members && !members->empty()
                    ? t.hasher->hash64(members->data(), members->size() * sizeof(KRXConstantDesc))
                    : t.hasher->hash64(&noBytes, 0);
        }
        uint32_t count = 0;
        const KRXResourceDesc* declaredResources = nullptr;
        // The declared resources replace the reflected ones as a whole. The array still belongs to
        // the declared layouts, which must therefore outlive the returned record.
        if (entry.set < KRX_LAYOUT_SET_SLOTS && declared.find(t.layoutUids[entry.set], &count, &declaredResources)) {
            t.resourceListArray.push_back({entry.set, count, declaredResources});
            continue;
        }
        t.resourceListArray.push_back(
            {entry.set, static_cast<uint32_t>(resources.size()), resources.empty() ? nullptr : resources.data()});
    }
    t.pushConstantArray = t.pushConstants.all();
    // An empty array answers an explicit null, since data() of an empty vector need not be null.
    auto first = [](auto& array) { return array.empty() ? nullptr : array.data(); };
    return {static_cast<uint32_t>(t.bufferArray.size()),       first(t.bufferArray),
            static_cast<uint32_t>(t.pushConstantArray.size()), first(t.pushConstantArray),
            static_cast<uint32_t>(t.resourceListArray.size()), first(t.resourceListArray)};
}

// On a miss both outputs are left untouched. On a hit the pointer stays good until that uid's
// vector is changed or removed.
bool DeclaredLayoutMap::find(uint64_t uid, uint32_t* count, const KRXResourceDesc** resources) const
{
    const auto it = layouts.find(uid);
    if (it == layouts.end())
        return false;
    *count = static_cast<uint32_t>(it->second.size());
    *resources = it->second.data();
    return true;
}

} // namespace Zelk::KRX
