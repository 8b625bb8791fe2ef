// Hostile earlier output maps: the map writer reads them within their size, through the
// C interface after a link and directly over the body of a fixed link.
#include "linker/api/LinkerApi.h"
#include "linker/core/OutputMap.h"
#include "support/LinkerAssemblies.h"

#include <cstdint>
#include <string>

namespace {

// The body of a link of two graphs with nodes and inputs of every kind of entry.
const std::string& fixedBody()
{
    static const std::string body = [] {
        using namespace Dyx::Linker::Detail;
        static const std::vector<OutputMapKey> keys{{77, 0, 0, 1, 3, 2}, {12, 1, 0, 2, 1, 1}};
        OutputMapBuilder builder(keys);
        builder.setNodeSlot(0, 0, 5);
        builder.setNodeSlot(0, 2, 6);
        builder.setInputIndex(0, 0, 0x12345);
        const uint32_t value[2] = {0x3F800000, 0x40000000};
        builder.setInputValue(0, 1, value, 2, {7, 8});
        builder.setNodeSlot(1, 0, 0);
        std::string out;
        builder.write(out);
        return out;
    }();
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Size 0 means an earlier map of unknown size, trusted whole: not a hostile case.
    if (size == 0)
        return 0;
    Dyx::Linker::Detail::OutputMapWriter writer(fixedBody());
    std::string map;
    if (writer.usePreviousMap(data, size))
        writer.writeMap(map);

    namespace Api = Dyx::Linker::Api;
    static const std::string assembly =
        LinkerTest::assemblyBytes(LinkerTest::GraphSpec({5, 3}, {{0, 40}}, {12, 12}, {1, 0}));
    // Fixed, valid arguments: neither refuses them.
    Api::LinkerContext* context = nullptr;
    (void)Api::createContext(&context, 0x00010003, 0x13);
    Api::ApiHandle* handle = nullptr;
    (void)Api::createHandle(&handle, context);
    const Api::Input input{Api::InputMemory, assembly.data(), assembly.size(), 1};
    const void* linked = nullptr;
    size_t linkedSize = 0;
    if (Api::addInput(handle, &input) == Api::Success && Api::link(handle, &linked, &linkedSize) == Api::Success) {
        const void* written = nullptr;
        size_t writtenSize = 0;
        // Refusing a damaged earlier map is an answer: what must not happen is a crash.
        (void)Api::getOutputMap(handle, &written, &writtenSize, data, size);
    }
    Api::releaseHandle(handle);
    Api::releaseContext(context);
    return 0;
}
