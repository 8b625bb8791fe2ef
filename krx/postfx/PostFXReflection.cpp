/*
 * Describes effect records at run time, so that callers can list, find, read and write fields
 * without knowing the C++ types. KRXPostFX_BuildDescLayout flattens a description's nested records
 * into entries sorted by handle and attaches their annotations, with values a provider may
 * replace. KRXPostFX_CreateReflection builds these layouts up front, and the operations then look
 * them up by effect kind. Annotations handed out point into the layouts, so they last only until
 * the reflection is destroyed.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include "krx/postfx/PostFXDescLayout.h"

// An empty path and "size" give "size"; "lens" and "size" give "lens.size".
std::string KRXPostFX_JoinFieldPath(const std::string& path, const char* key)
{
    return path.empty() ? std::string(key) : path + "." + key;
}

// Calls the visitor for leaf fields only, with offsets measured from the outermost record and the
// path of the enclosing records, without the field's own name.
void KRXPostFX_VisitFields(uint32_t descId, KRXPostFXFieldVisitor visitor)
{
    struct Item {
        KRXDataFieldDesc desc;
        std::string path;
    };
    std::vector<Item> items;
    const auto fields = KRXPostFX_GetDescFields(descId);
    for (uint32_t i = 0; i < fields.count; ++i)
        items.push_back({fields.items[i], {}});
    // A record is replaced in place by its fields, so nesting expands depth first.
    for (size_t at = 0; at < items.size();) {
        // The position moves on only after a leaf. Once a record is expanded, its first field sits
        // at the same position and may itself be a record.
        if (items[at].desc.type != KRXDataFieldType_Record) {
            visitor(items[at].desc, items[at].path);
            ++at;
            continue;
        }
        // A copy, because the erase below destroys the element while its values are still needed.
        const Item record = items[at];
        const std::string path = (record.desc.flags & KRXDataFieldFlags_NoPathPrefix)
                                     ? record.path
                                     : KRXPostFX_JoinFieldPath(record.path, record.desc.name);
        const auto nested = KRXPostFX_GetDescFields(record.desc.descId);
        std::vector<Item> expanded;
        for (uint32_t i = 0; i < nested.count; ++i) {
            Item item{nested.items[i], path};
            // Offsets add up level by level: a field at 4 inside a record at 16 ends up at 20.
            item.desc.offset += record.desc.offset;
            expanded.push_back(std::move(item));
        }
        items.erase(items.begin() + static_cast<ptrdiff_t>(at));
        items.insert(items.begin() + static_cast<ptrdiff_t>(at), expanded.begin(), expanded.end());
    }
}

namespace {

// Keeps the list sorted by id. An entry's annotations share the field part of the id, and the
// binary search by kind relies on kinds rising in the same order.
void insertAnnotation(std::vector<KRXDataFieldAnnotation>& list, const KRXDataFieldAnnotation& annotation)
{
    const auto at = std::lower_bound(list.begin(), list.end(), annotation.id,
                                     [](const KRXDataFieldAnnotation& a, uint64_t id) { return a.id < id; });
    list.insert(at, annotation);
}

// Replaces annotation values with the provider's. Only annotations already attached are changed;
// an override for an unknown field or an absent kind has no effect. The value pointer is stored as
// it is, so the data behind it must outlive the layout.
void applyOverrides(KRXPostFXDescLayout& layout, const std::map<uint64_t, std::vector<uint64_t>>& handlesById,
                    KRXPostFXAnnotationProvider provider)
{
    uint32_t count = 0;
    int32_t result = 0;
    KRXPostFXAnnotationQuery query{&layout, KRXPostFX_GetEffectKindFromDesc(layout.descId), 0, 0, &count, nullptr,
                                   &result};
    // The first call has no buffer and only asks for the count; the second fills the array sized
    // from it.
    provider(&query);
    std::vector<KRXDataFieldAnnotationOverride> overrides(count);
    query.capacity = count;
    query.buffer = overrides.data();
    provider(&query);
    // The second call may report another count, so no more than the entries allocated are read.
    overrides.resize(std::min<size_t>(count, overrides.size()));
    for (const KRXDataFieldAnnotationOverride& entry : overrides) {
        // The low byte is cleared to reach the field's id, then the kind goes into the low six
        // bits. A field id of 0x1205 with kind 2 looks up field 0x1200 and annotation 0x1202.
        const uint64_t fieldId = entry.fieldId & 0xFFFFFF00;
        const auto handles = handlesById.find(fieldId);
        if (handles == handlesById.end())
            continue;
        const uint64_t wanted = fieldId | (entry.kind & 0x3F);
        for (uint64_t handle : handles->second)
            for (KRXPostFXFieldEntry& field : layout.entries)
                if (field.handle == handle)
                    for (KRXDataFieldAnnotation& annotation : field.annotations)
                        if (annotation.id == wanted)
                            annotation.value = entry.value;
    }
}

} // namespace

KRXPostFXDescLayout KRXPostFX_BuildDescLayout(uint32_t descId, KRXPostFXAnnotationProvider provider)
{
    KRXPostFXDescLayout layout;
    layout.descId = descId;
    // Starts with the description itself, then gathers those that declare its visible fields, as
    // nested fields have their annotations listed elsewhere.
    std::set<uint32_t> descIds{descId};
    std::map<uint64_t, std::vector<uint64_t>> handlesById;
    KRXPostFX_VisitFields(descId, [&](const KRXDataFieldDesc& desc, const std::string& path) {
        // Hidden fields stay out of the count but still get an entry, so they can be reached by
        // handle, path or name.
        if (!(desc.flags & KRXDataFieldFlags_Hidden)) {
            ++layout.visibleCount;
            descIds.insert(KRXDataField_GetDescId(desc.id));
        }
        // The offset makes the handle unique when the same description is nested twice: the two
        // fields share an id but not a place. This is why handlesById keeps a list for each id.
        const uint64_t handle = KRXDataField_MakeHandle(desc.id, desc.offset);
        // Inserting in handle order here is what findEntryByHandle's binary search depends on.
        const auto at = std::lower_bound(layout.entries.begin(), layout.entries.end(), handle,
                                         [](const KRXPostFXFieldEntry& e, uint64_t h) { return e.handle < h; });
        layout.entries.insert(at, {handle, desc, KRXPostFX_JoinFieldPath(path, desc.name), {}});
        handlesById[desc.id].push_back(handle);
    });
    for (uint32_t id : descIds) {
        const auto annotations = KRXPostFX_GetDescAnnotations(id);
        for (uint32_t i = 0; i < annotations.count; ++i) {
            const KRXDataFieldAnnotation& annotation = annotations.items[i];
            const auto handles = handlesById.find(KRXDataField_StripKind(annotation.id));
            if (handles == handlesById.end())
                continue;
            // An annotation is declared once per field id and copied to each place where that
            // field occurs.
            for (uint64_t handle : handles->second)
                for (KRXPostFXFieldEntry& entry : layout.entries)
                    if (entry.handle == handle)
                        insertAnnotation(entry.annotations, annotation);
        }
        if (provider)
            applyOverrides(layout, handlesById, provider);
    }
    return layout;
}

namespace Zelk::KRX::PostFXReflectionOps {
namespace {

// The state behind the reflection's opaque context pointer. The layouts are not changed after
// creation, so pointers to their entries stay valid until it is deleted.
struct ReflectionContext {
    KRXPostFXAnnotationProvider provider = nullptr;
    std::vector<KRXPostFXDescLayout> layouts; // indexed by description id
};

// Description id 0 means that the kind has no description, and gives null.
const KRXPostFXDescLayout* layoutOf(void* context, int32_t kind)
{
    const uint32_t descId = KRXPostFX_GetDescFromEffectKind(kind);
    return descId ? &static_cast<ReflectionContext*>(context)->layouts[descId] : nullptr;
}

const KRXPostFXFieldEntry* findEntryByHandle(const KRXPostFXDescLayout& layout, uint64_t handle)
{
    const auto at = std::lower_bound(layout.entries.begin(), layout.entries.end(), handle,
                                     [](const KRXPostFXFieldEntry& e, uint64_t h) { return e.handle < h; });
    return at != layout.entries.end() && at->handle == handle ? &*at : nullptr;
}

const KRXPostFXFieldEntry* findEntryByPath(const KRXPostFXDescLayout& layout, const char* path)
{
    for (const KRXPostFXFieldEntry& entry : layout.entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Compares the declaring description as well as the name. If that description is nested more than
// once, the entry with the lowest handle is returned.
const KRXPostFXFieldEntry* findEntryByName(const KRXPostFXDescLayout& layout, uint32_t descId, const char* key)
{
    for (const KRXPostFXFieldEntry& entry : layout.entries)
        if (KRXDataField_GetDescId(entry.desc.id) == descId && std::strcmp(entry.desc.name, key) == 0)
            return &entry;
    return nullptr;
}

const void* findAnnotation(const std::vector<KRXDataFieldAnnotation>& annotations, uint64_t kind)
{
    const auto at = std::lower_bound(annotations.begin(), annotations.end(), kind,
                                     [](const KRXDataFieldAnnotation& a, uint64_t k) { return a.kind < k; });
    return at != annotations.end() && at->kind == kind ? at->value : nullptr;
}

// Copies the path but only points to the annotations, which the layout still owns.
void fillInfo(const KRXPostFXFieldEntry& entry, KRXDataFieldInfo* out)
{
    *out = {};
    out->type = entry.desc.type;
    out->handle = entry.handle;
    std::strncpy(out->path, entry.path.c_str(), 64);
    out->flags = entry.desc.flags;
    out->annotationCount = static_cast<uint32_t>(entry.annotations.size());
    out->annotations = entry.annotations.empty() ? nullptr : entry.annotations.data();
}

// With null items it reports the number of visible fields. Otherwise count holds the capacity on
// entry and the number written on success. The result is -2 for a kind without a layout and 1 if
// the fields don't fit.
int32_t listFields(void* context, int32_t kind, uint32_t* count, KRXDataFieldInfo* items)
{
    const KRXPostFXDescLayout* layout = layoutOf(context, kind);
    if (!layout) {
        *count = 0;
        return -2;
    }
    if (!items) {
        *count = layout->visibleCount;
        return 0;
    }
    const uint32_t capacity = *count;
    uint32_t filled = 0;
    for (const KRXPostFXFieldEntry& entry : layout->entries) {
        if (entry.desc.flags & KRXDataFieldFlags_Hidden)
            continue;
        // Tested only when another visible field is waiting, so three fields in three places
        // succeed, while a fourth gives 1 after three have been written.
        if (filled == capacity)
            return 1;
        fillInfo(entry, &items[filled++]);
    }
    *count = filled;
    return 0;
}

uint32_t getDescSize(void*, int32_t kind)
{
    return KRXPostFX_GetDescSize(KRXPostFX_GetDescFromEffectKind(kind));
}

// The record must have room for the whole description. It is zeroed first, so fields without a
// default annotation read as zero.
int32_t fillDefaults(void* context, int32_t kind, void* record)
{
    const KRXPostFXDescLayout* layout = layoutOf(context, kind);
    if (!layout)
        return -2;
    std::memset(record, 0, KRXPostFX_GetDescSize(layout->descId));
    for (const KRXPostFXFieldEntry& entry : layout->entries)
        if (const void* value = findAnnotation(entry.annotations, KRXDataFieldAnnotationKind_Default))
            std::memcpy(static_cast<char*>(record) + entry.desc.offset, value,
                        KRXDataField_GetTypeSize(entry.desc.type));
    return 0;
}

const KRXPostFXFieldEntry* entryOf(void* context, int32_t kind, uint64_t handle)
{
    const KRXPostFXDescLayout* layout = layoutOf(context, kind);
    return layout ? findEntryByHandle(*layout, handle) : nullptr;
}

// The record is the outermost one even for a nested field, as entry offsets are already absolute.
// Returns 1 for an unknown kind or handle.
int32_t setFieldValue(void* context, int32_t kind, void* record, uint64_t handle, const void* value)
{
    const KRXPostFXFieldEntry* entry = entryOf(context, kind, handle);
    if (!entry)
        return 1;
    // The size comes from the field's type, so value must point to at least that many bytes of
    // that type.
    std::memcpy(static_cast<char*>(record) + entry->desc.offset, value, KRXDataField_GetTypeSize(entry->desc.type));
    return 0;
}

int32_t getFieldValue(void* context, int32_t kind, const void* record, uint64_t handle, void* destination)
{
    const KRXPostFXFieldEntry* entry = entryOf(context, kind, handle);
    if (!entry)
        return 1;
    std::memcpy(destination, static_cast<const char*>(record) + entry->desc.offset,
                KRXDataField_GetTypeSize(entry->desc.type));
    return 0;
}

void* getFieldPointer(void* context, int32_t kind, void* base, uint64_t handle)
{
    const KRXPostFXFieldEntry* entry = entryOf(context, kind, handle);
    return entry ? static_cast<char*>(base) + entry->desc.offset : nullptr;
}

bool fieldIdEquals(void*, uint64_t a, uint64_t b)
{
    return KRXDataField_IdEquals(a, b);
}

// Gathers labels, help texts and enum item strings from all descriptions, repeats included. With
// null strings it only counts; otherwise it stops at the capacity in count and still returns 0.
int32_t listStrings(void*, uint32_t* count, const char** strings)
{
    const uint32_t capacity = strings ? *count : UINT32_MAX;
    uint32_t taken = 0;
    for (uint32_t id = 1; id <= KRX_POSTFX_DESC_COUNT && taken < capacity; ++id) {
        const auto annotations = KRXPostFX_GetDescAnnotations(id);
        for (uint32_t i = 0; i < annotations.count && taken < capacity; ++i) {
            const uint64_t kind = annotations.items[i].kind;
            if (kind != KRXDataFieldAnnotationKind_Label && kind != KRXDataFieldAnnotationKind_Help &&
                kind != KRXDataFieldAnnotationKind_EnumItems)
                continue;
            // The annotation's value points to a string pointer, so one dereference gives the
            // text. The string is not copied.
            if (strings)
                strings[taken] = *static_cast<const char* const*>(annotations.items[i].value);
            ++taken;
        }
    }
    *count = taken;
    return 0;
}

// Passes the query on to the provider given at creation, together with the caller's own value and
// buffer.
int32_t queryAnnotationProvider(void* context, int32_t kind, uint64_t callerValue, uint32_t* count,
                                KRXDataFieldAnnotationOverride* buffer)
{
    const KRXPostFXDescLayout* layout = layoutOf(context, kind);
    if (!layout)
        return -2;
    const KRXPostFXAnnotationProvider provider = static_cast<ReflectionContext*>(context)->provider;
    // The capacity must be read before count is reset, since the same variable carries it in and
    // the result out. Without a provider the caller gets 0 entries and success.
    const uint32_t capacity = *count;
    *count = 0;
    if (!provider)
        return 0;
    int32_t result = 0;
    const KRXPostFXAnnotationQuery query{layout, KRXPostFX_GetEffectKindFromDesc(layout->descId), callerValue,
                                         capacity, count, buffer, &result};
    provider(&query);
    return result;
}

// Out may be null when the caller only wants to know whether the path exists. An unknown kind and
// a missing path both return 1.
int32_t findFieldByPath(void* context, int32_t kind, const char* path, KRXDataFieldInfo* out)
{
    const KRXPostFXDescLayout* layout = layoutOf(context, kind);
    const KRXPostFXFieldEntry* entry = layout ? findEntryByPath(*layout, path) : nullptr;
    if (!entry)
        return 1;
    if (out)
        fillInfo(*entry, out);
    return 0;
}

// Kind selects the layout to search and declaringKind the description that declares the field,
// which tells apart equal names from different nested records.
int32_t findFieldByName(void* context, int32_t kind, int32_t declaringKind, const char* key, KRXDataFieldInfo* out)
{
    const KRXPostFXDescLayout* layout = layoutOf(context, kind);
    const uint32_t declaring = KRXPostFX_GetDescFromEffectKind(declaringKind);
    const KRXPostFXFieldEntry* entry = layout && declaring ? findEntryByName(*layout, declaring, key) : nullptr;
    if (!entry)
        return 1;
    if (out)
        fillInfo(*entry, out);
    return 0;
}

} // namespace
} // namespace Zelk::KRX::PostFXReflectionOps

namespace pfxOps = Zelk::KRX::PostFXReflectionOps;

KRXPostFXReflection KRXPostFX_CreateReflection(KRXPostFXAnnotationProvider provider)
{
    auto* context = new pfxOps::ReflectionContext;
    context->provider = provider;
    // One extra slot lets description ids, which start at 1, index the vector directly; slot 0
    // stays empty.
    context->layouts.resize(KRX_POSTFX_DESC_COUNT + 1);
    for (uint32_t id = 1; id <= KRX_POSTFX_DESC_COUNT; ++id)
        context->layouts[id] = KRXPostFX_BuildDescLayout(id, provider);
    return {context,         pfxOps::listFields,      pfxOps::getDescSize,     pfxOps::fillDefaults,
            pfxOps::setFieldValue,   pfxOps::getFieldValue,   pfxOps::getFieldPointer, pfxOps::fieldIdEquals,
            pfxOps::listStrings,     pfxOps::queryAnnotationProvider, pfxOps::findFieldByPath, pfxOps::findFieldByName};
}

KRXPostFXReflection KRXPostFX_CreateDefaultReflection()
{
    return KRXPostFX_CreateReflection(nullptr);
}

// Clears only the context pointer. A second call then deletes null, which does nothing, but the
// other operations must not be used any more.
void KRXPostFX_DestroyReflection(KRXPostFXReflection* reflection)
{
    delete static_cast<pfxOps::ReflectionContext*>(reflection->context);
    reflection->context = nullptr;
}
