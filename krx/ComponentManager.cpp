/*
 * Keeps two process-wide maps by name, one of interface blocks and one of listener records, and
 * exposes them through a constant table of functions. Interfaces may be requested before they are
 * registered: the request creates a zeroed block, and registration later fills that same block, so
 * a pointer handed out early sees the functions appear. Listener records are copied on adding and
 * handed out as pointers to the copies.
 */
#include "krx/ComponentManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct KrxInterfaceEntry {
    void* block = nullptr; // process heap; never moves while the entry exists
    uint64_t size = 0;
    // False while the block exists only because someone asked for it; krxHasInterface reports 0
    // until a table has been copied in.
    bool registered = false;
};

struct KrxListenerRecord {
    void* bytes;
    uint64_t size;
};

struct KrxRegistry {
    std::unordered_map<std::string, KrxInterfaceEntry> interfaces;
    std::unordered_map<std::string, std::vector<KrxListenerRecord>> listeners;

    ~KrxRegistry()
    {
        for (auto& [name, entry] : interfaces)
            std::free(entry.block);
        for (auto& [name, records] : listeners)
            for (auto& record : records)
                std::free(record.bytes);
    }
};

KrxRegistry& krxRegistry()
{
    // Built on first use, so it is ready however early a module calls.
    static KrxRegistry registry;
    return registry;
}

// A zero-size request still gets a distinct block, so every entry has an address.
void* krxZeroBlock(uint64_t size)
{
    void* block = std::calloc(1, size ? size : 1);
    if (!block)
        std::abort(); // the engine has no way to report this; continuing would hand out null
    return block;
}

void krxRegisterInterface(const char* name, uint64_t size, const void* table)
{
    auto& entry = krxRegistry().interfaces[name];
    // An existing block is filled in place and not replaced, because earlier requesters hold its
    // address. Registering a name again overwrites the table they see.
    if (!entry.block) {
        entry.block = krxZeroBlock(size);
        entry.size = size;
    }
    // A block created by an earlier smaller request keeps its size: never copy past its end.
    std::memcpy(entry.block, table, std::min(size, entry.size));
    entry.registered = true;
}

void krxUnregisterInterface(const char* name, uint64_t size)
{
    auto& interfaces = krxRegistry().interfaces;
    auto it = interfaces.find(name);
    if (it == interfaces.end())
        return;
    std::memset(it->second.block, 0, std::min(size, it->second.size));
    std::free(it->second.block);
    interfaces.erase(it);
}

void krxGetInterface(const char* name, uint64_t size, void** out)
{
    // The lookup inserts a missing name, so a request leaves an entry behind; krxHasInterface uses
    // find and does not.
    auto& entry = krxRegistry().interfaces[name];
    if (!entry.block) {
        entry.block = krxZeroBlock(size);
        entry.size = size;
    }
    *out = entry.block;
}

int32_t krxHasInterface(const char* name)
{
    auto& interfaces = krxRegistry().interfaces;
    auto it = interfaces.find(name);
    return it != interfaces.end() && it->second.registered ? 1 : 0;
}

void krxAddListener(const char* name, uint64_t size, const void* record)
{
    void* copy = krxZeroBlock(size);
    std::memcpy(copy, record, size);
    // The registry owns the copy, and the caller may discard its record. Growth of the list moves
    // only the small entries, not the bytes they point to.
    krxRegistry().listeners[name].push_back({copy, size});
}

void krxRemoveListener(const char* name, uint64_t size, const void* record)
{
    auto& listeners = krxRegistry().listeners;
    auto it = listeners.find(name);
    if (it == listeners.end())
        return;
    auto& records = it->second;
    for (auto r = records.begin(); r != records.end(); ++r) {
        // A stored record shorter than `size` cannot equal it, and must not be over-read.
        if (r->size >= size && std::memcmp(r->bytes, record, size) == 0) {
            std::free(r->bytes);
            records.erase(r);
            // Removes one record per call, the earliest match. A record added twice needs two
            // removals.
            return;
        }
    }
}

uint32_t krxGetListeners(const char* name, uint32_t max, void** out)
{
    auto& listeners = krxRegistry().listeners;
    auto it = listeners.find(name);
    const uint32_t count = it == listeners.end() ? 0u : static_cast<uint32_t>(it->second.size());
    // A null `out` just asks for the count, which lets a caller size its array first.
    if (out) {
        const uint32_t written = std::min(count, max);
        // Fills all `max` slots: with one listener and room for 4, three become null. With 3
        // listeners and room for 2, two are written and 3 is returned, which tells the caller that
        // some were left out.
        for (uint32_t i = 0; i < max; ++i)
            out[i] = i < written ? it->second[i].bytes : nullptr;
    }
    return count;
}

// Filled by position, so the order must follow the fields of IKRXComponentManager.
constexpr IKRXComponentManager krxComponentManagerTable = {
    krxRegisterInterface, krxUnregisterInterface, krxGetInterface, krxHasInterface,
    krxAddListener,       krxRemoveListener,      krxGetListeners,
};

} // namespace

const IKRXComponentManager* KRXGetComponentManager()
{
    return &krxComponentManagerTable;
}
