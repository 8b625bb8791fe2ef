// krx-exec: drives the render engine's shader compiler and shader cache from the command line
// (README.md beside this file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krx/Logger.h"
#include "krx/Memory.h"
#include "krx/ShaderCache.h"
#include "krx/ShaderCompiler.h"
#include "krx/StaticModules.h"

namespace {

bool krxExecErrorLogged = false;

// The compiler behind a counter, so that a run can tell a cache hit from a miss.
uint32_t krxExecCompiles = 0;
uint32_t (*krxExecRealCompile)(const KRXShaderCompileDesc2*, uint32_t, const KRXAllocator*, KRXShaderBlob*) = nullptr;

uint32_t krxExecCountingCompile(const KRXShaderCompileDesc2* request, uint32_t format, const KRXAllocator* allocator,
                                KRXShaderBlob* out)
{
    ++krxExecCompiles;
    return krxExecRealCompile(request, format, allocator, out);
}

// Every engine message on standard error as "<category>: <text>"; errors fail the run.
void krxExecPrint(void*, uint32_t level, const char* category, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", category, text);
    if (level <= KRX_LOG_ERROR)
        krxExecErrorLogged = true;
}

int usage()
{
    std::fprintf(stderr, "usage: krx-exec compile [--stage vert|tesc|tese|geom|frag|comp] [--flags N] "
                         "[--cache FILE] IN OUT.spv\n");
    return 2;
}

uint32_t stageOf(const std::string& name)
{
    const std::pair<const char*, uint32_t> stages[] = {{"vert", 0x1}, {"tesc", 0x2}, {"tese", 0x4},
                                                       {"geom", 0x8}, {"frag", 0x10}, {"comp", 0x20}};
    for (const auto& [stageName, bit] : stages)
        if (name == stageName)
            return bit;
    return 0;
}

struct CompileOptions {
    std::string stage, cache, in, out;
    uint32_t flags = 0;
};

int compile(const IKRXComponentManager* manager, const CompileOptions& options)
{
    const std::string suffix = std::filesystem::path(options.in).extension().string();
    const uint32_t stage = stageOf(options.stage.empty() ? (suffix.empty() ? "" : suffix.substr(1)) : options.stage);
    if (!stage) {
        std::fprintf(stderr, "krx-exec: cannot tell the stage of %s\n", options.in.c_str());
        return 1;
    }
    std::ifstream file(options.in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "krx-exec: cannot read %s\n", options.in.c_str());
        return 1;
    }
    const std::string source{std::istreambuf_iterator<char>(file), {}};
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr,        "main", options.in.c_str(),
                                        stage,         KRXShaderSource_GLSL, options.flags, nullptr, nullptr};
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    IKRXShaderCompiler2* compiler = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    krxExecRealCompile = compiler->compile;
    const IKRXShaderCompiler2 counting{krxExecCountingCompile};
    manager->registerInterface("IKRXShaderCompiler2", sizeof counting, &counting);
    KRXShaderBlob blob{};
    bool owned = false;
    if (options.cache.empty()) {
        if (compiler->compile(&request, 0, memory->heap, &blob) != 0)
            return 1;
        owned = true;
    } else {
        IKRXShaderCache* cache = nullptr;
        krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
        // A missing file is a first run, not an error; a damaged one says so and compiles anyway.
        if (std::filesystem::exists(options.cache) && cache->load(options.cache.c_str()) != 0)
            krxExecErrorLogged = false;
        const uint32_t compilesBefore = krxExecCompiles;
        const int32_t result = cache->getShader(&request, 0, &blob);
        std::printf("cache: %s\n", krxExecCompiles == compilesBefore ? "hit" : "miss");
        if (result != 0)
            return 1;
        cache->save(options.cache.c_str());
    }
    KRXShaderBlobHeader header;
    std::memcpy(&header, blob.data, sizeof header);
    std::ofstream out(options.out, std::ios::binary);
    out.write(static_cast<const char*>(blob.data) + sizeof header, header.codeSize);
    if (owned)
        memory->heap->release(memory->heap->userData, blob.data);
    if (!out) {
        std::fprintf(stderr, "krx-exec: cannot write %s\n", options.out.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "compile") != 0)
        return usage();
    CompileOptions options;
    std::vector<std::string> positional;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--stage" || argument == "--flags" || argument == "--cache") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--stage")
                options.stage = value;
            else if (argument == "--cache")
                options.cache = value;
            else
                options.flags = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return usage();
    options.in = positional[0];
    options.out = positional[1];

    const IKRXComponentManager* manager = Zelk::VumoUtils::loadStaticModules();
    IKRXLogger* logger = nullptr;
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    KRXLogSink sink{krxExecPrint, nullptr};
    logger->addSink(&sink);
    const int result = compile(manager, options);
    logger->removeSink(&sink);
    Zelk::VumoUtils::unloadStaticModules(manager);
    return result != 0 || krxExecErrorLogged ? 1 : 0;
}
