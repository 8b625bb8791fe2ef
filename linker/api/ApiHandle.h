#pragma once
// A linker context and handle: one link's inputs, the linker collecting them, the last results.

#include "linker/api/LinkerApi.h"
#include "linker/core/Callbacks.h"
#include "linker/output/ByteBuffer.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace Dyx::Linker::Detail {
struct Linker;
}

namespace Dyx::Linker::Api {

struct alignas(16) LinkerContext
{
    static constexpr int OptionCount = 5;
    static constexpr int CallbackCount = 7;

    uint32_t apiVersion = 0;
    uint32_t platform = 0;
    std::array<uint64_t, OptionCount> options{0, 255, 0, 255, 0x10000};
    std::array<AnyCallback, CallbackCount> callbacks{};
};

// One link's worth of inputs, the linker collecting them, and the results of the last link.
class alignas(16) ApiHandle : public Callbacks
{
public:
    explicit ApiHandle(LinkerContext& context);
    ~ApiHandle() override;

    bool report(unsigned kind, unsigned oldUid, unsigned newUid) override;

    [[nodiscard]] int addFile(const char* path, uint32_t tag);
    [[nodiscard]] int addFileW(const char16_t* path, uint32_t tag);
    [[nodiscard]] int addMemory(const void* data, size_t size, uint32_t tag, int* wasArchive = nullptr);
    [[nodiscard]] int addArchive(const void* data, size_t size, uint32_t tag);

    [[nodiscard]] int link(const void** data, size_t* size);
    [[nodiscard]] int takeLinked(void** data, size_t* size);
    [[nodiscard]] int outputMap(const void** map, size_t* size, const void* previousMap, size_t previousSize);

    uint64_t userData = 0;
    // Every output was turned off before the linker existed: applied when it is created.
    bool deselectAllPending = false;
    LinkerContext* context;
    LinkStatistics statistics{};
    Detail::Linker* linker() const { return m_linker.get(); }

private:
    Detail::Linker& ensureLinker();
    [[nodiscard]] int addFileBytes(const std::string& key, const std::string& nativePath, uint32_t tag);
    [[nodiscard]] int addBytes(const uint8_t* data, uint64_t size, uint32_t tag, int* wasArchive);
    template <class Callback>
    Callback callback(int slot) const
    {
        return reinterpret_cast<Callback>(context->callbacks[size_t(slot)]);
    }

    std::multimap<std::string, Detail::ByteBuffer> m_inputs;
    std::unique_ptr<Detail::Linker> m_linker;
    Detail::ByteBuffer m_linked;
    uint64_t m_linkedSize = 0; // of the last link, also once its bytes were taken
    std::string m_description;
    std::string m_outputMap;
    bool m_mapBuilt = false;
};

} // namespace Dyx::Linker::Api
