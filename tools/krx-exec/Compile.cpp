// krx-exec compile: GLSL through the engine's shader compiler, optionally through its shader
// cache, to a SPIR-V file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "krx/services/Memory.h"
#include "krx/shaders/ShaderCache.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

// The compiler behind a counter, so that a run can tell a cache hit from a miss.
uint32_t compileCount = 0;
// Has to be set before countingCompile can run; compile does so ahead of registering the counting
// interface.
uint32_t (*realCompile)(const KRXShaderCompileDesc2*, uint32_t, const KRXAllocator*, KRXShaderBlob*) = nullptr;

uint32_t countingCompile(const KRXShaderCompileDesc2* request, uint32_t format, const KRXAllocator* allocator,
                         KRXShaderBlob* out)
{
    // Counts the attempt, so a compile that fails is counted as well.
    ++compileCount;
    return realCompile(request, format, allocator, out);
}

int compileUsage()
{
    std::fprintf(stderr, "usage: krx-exec compile [--stage vert|tesc|tese|geom|frag|comp] [--flags N] "
                         "[--cache FILE] IN OUT.spv\n");
    return 2;
}

} // namespace

namespace KrxExec {

using namespace KrxTools;

int compile(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    std::string stageName, cachePath;
    uint32_t flags = 0;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option without a value after it, like an unknown option, falls through to the
        // positional arguments. "IN OUT.spv --flags" thus has three of them and ends in the usage
        // text.
        if ((argument == "--stage" || argument == "--flags" || argument == "--cache") && i + 1 < arguments.size()) {
            // Flags are parsed with base 0, so 16, 0x10 and 020 all give the same number.
            const std::string& value = arguments[++i];
            if (argument == "--stage")
                stageName = value;
            else if (argument == "--cache")
                cachePath = value;
            else
                flags = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return compileUsage();
    const std::string& in = positional[0];
    const std::string& outPath = positional[1];
    // Zero means that no stage could be told from the file name or from --stage.
    const uint32_t stage = stageOfFile(in, stageName);
    if (!stage) {
        std::fprintf(stderr, "krx-exec: cannot tell the stage of %s\n", in.c_str());
        return 1;
    }
    std::string source;
    if (!readFile(in, &source))
        return 1;
    // The request points into source and in rather than holding copies, so both must stay alive
    // and unchanged until the shader has been produced.
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", in.c_str(),
                                        stage,         KRXShaderSource_GLSL, flags, nullptr, nullptr};
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    IKRXShaderCompiler2* compiler = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    // Saved ahead of the registration below, because countingCompile forwards through this
    // pointer.
    realCompile = compiler->compile;
    const IKRXShaderCompiler2 counting{countingCompile};
    manager->registerInterface("IKRXShaderCompiler2", sizeof counting, &counting);
    KRXShaderBlob blob{};
    bool owned = false;
    if (cachePath.empty()) {
        if (compiler->compile(&request, 0, memory->heap, &blob) != 0)
            return 1;
        // This blob was allocated from memory->heap and has to be given back to it. One from the
        // cache is not released here.
        owned = true;
    } else {
        IKRXShaderCache* cache = nullptr;
        krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
        // A missing file is a first run, not an error; a damaged one says so and compiles anyway.
        std::error_code unreadable;
        // With an error code exists() returns false instead of throwing, so a path that cannot be
        // examined is treated like a missing file.
        if (std::filesystem::exists(cachePath, unreadable) && cache->load(cachePath.c_str()) != 0)
            errorLogged = false;
        // Read just before the request, so that an unchanged count afterwards means the cache
        // answered by itself. Going from 0 to 1 is a miss.
        const uint32_t compilesBefore = compileCount;
        const int32_t result = cache->getShader(&request, 0, &blob);
        // Printed before the result is tested, so a request that fails still gets its line.
        std::printf("cache: %s\n", compileCount == compilesBefore ? "hit" : "miss");
        if (result != 0)
            return 1;
        // Runs after a hit as well as after a miss, but not after a failed request.
        cache->save(cachePath.c_str());
    }
    KRXShaderBlobHeader header;
    // The blob begins with this header and the code follows directly, so the file receives
    // codeSize bytes from just past it.
    std::memcpy(&header, blob.data, sizeof header);
    std::ofstream out(outPath, std::ios::binary);
    out.write(static_cast<const char*>(blob.data) + sizeof header, header.codeSize);
    // The write above reads from the blob, so the release has to come after it.
    if (owned)
        memory->heap->release(memory->heap->userData, blob.data);
    // Covers a failed open as well as a failed write, since either leaves the stream in a failed
    // state.
    if (!out) {
        std::fprintf(stderr, "krx-exec: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace KrxExec
