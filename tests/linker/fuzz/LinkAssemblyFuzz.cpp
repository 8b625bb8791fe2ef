// Hostile assemblies through the linker's C interface: addInput and link must neither crash
// nor throw, and every linked buffer they write must pass the engine back end's validation of
// the buffer. The linker trusts the assembly's offsets and counts, so the body of a node
// record may carry garbage the engine refuses: that refusal must name the node.
#include "linker/api/LinkerApi.h"
#include "quelm/QuelmEngineApi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string lastEngineError;

void keepEngineError(QuelmHandle_*, QuelmContext_*, uint64_t, const uint32_t*, const char* message)
{
    lastEngineError = message ? message : "";
}

bool refusesANodeRecord(QuelmStatus status)
{
    return status == QuelmStatus_InvalidLinkedBuffer && lastEngineError.find(": node ") != std::string::npos;
}

void expectEngineAccepts(const void* linked, size_t size)
{
    static QuelmContext_* engine = [] {
        QuelmContext_* context = nullptr;
        quelmContextInitImpl(&context, nullptr, QUELM_API_VERSION, 0);
        quelmContextSetCallback(context, QuelmCallback_Error, reinterpret_cast<QuelmCallbackFn>(&keepEngineError));
        return context;
    }();
    QuelmHandle_* handle = nullptr;
    const QuelmHardResources_ resources{};
    lastEngineError.clear();
    const QuelmStatus status = quelmHandleInit(&handle, engine, linked, size, &resources);
    if (status == QuelmStatus_Ok) {
        quelmHandleRelease(handle);
        return;
    }
    if (!refusesANodeRecord(status)) {
        std::fprintf(stderr, "the engine refuses a linked buffer of %zu bytes (status %u): %s\n", size, status,
                     lastEngineError.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Size 0 asks the linker to take the size from the assembly's header: the host promises a
    // whole assembly, which a fuzzer's empty input is not.
    if (size == 0)
        return 0;
    namespace Api = Dyx::Linker::Api;
    // Fixed, valid arguments: none of these refuses them.
    Api::LinkerContext* context = nullptr;
    (void)Api::createContext(&context, 0x00010003, 0x13);
    (void)Api::setOption(context, 1, 0);
    Api::ApiHandle* handle = nullptr;
    (void)Api::createHandle(&handle, context);
    const Api::Input input{Api::InputMemory, data, size, 1};
    if (Api::addInput(handle, &input) == Api::Success) {
        const void* linked = nullptr;
        size_t linkedSize = 0;
        if (Api::link(handle, &linked, &linkedSize) == Api::Success) {
            expectEngineAccepts(linked, linkedSize);
            const void* map = nullptr;
            size_t mapSize = 0;
            // Read for the reads it makes; a link whose graphs describe nothing has no map.
            (void)Api::getOutputMap(handle, &map, &mapSize, nullptr);
        }
    }
    Api::releaseHandle(handle);
    Api::releaseContext(context);
    return 0;
}
