// Hostile assemblies through the linker's C interface: addInput and link must neither crash
// nor throw, and every linked buffer they write must pass the engine back end's validation.
#include "linker/api/LinkerApi.h"
#include "quelm/QuelmEngineApi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void expectEngineAccepts(const void* linked, size_t size)
{
    static QuelmContext_* engine = [] {
        QuelmContext_* context = nullptr;
        quelmContextInitImpl(&context, nullptr, QUELM_API_VERSION, 0);
        return context;
    }();
    QuelmHandle_* handle = nullptr;
    const QuelmHardResources_ resources{};
    if (quelmHandleInit(&handle, engine, linked, size, &resources) != QuelmStatus_Ok) {
        std::fprintf(stderr, "the engine refuses a linked buffer of %zu bytes\n", size);
        std::abort();
    }
    quelmHandleRelease(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Size 0 asks the linker to take the size from the assembly's header: the host promises a
    // whole assembly, which a fuzzer's empty input is not.
    if (size == 0)
        return 0;
    namespace Api = Dyx::Linker::Api;
    Api::Context* context = nullptr;
    Api::createContext(&context, 0x00010003, 0x13);
    Api::setOption(context, 1, 0);
    Api::ApiHandle* handle = nullptr;
    Api::createHandle(&handle, context);
    const Api::Input input{Api::InputMemory, data, size, 1};
    if (Api::addInput(handle, &input) == Api::Success) {
        const void* linked = nullptr;
        size_t linkedSize = 0;
        if (Api::link(handle, &linked, &linkedSize) == Api::Success) {
            expectEngineAccepts(linked, linkedSize);
            const void* map = nullptr;
            size_t mapSize = 0;
            Api::getOutputMap(handle, &map, &mapSize, nullptr);
        }
    }
    Api::releaseHandle(handle);
    Api::releaseContext(context);
    return 0;
}
