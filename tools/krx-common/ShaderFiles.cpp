// Shader files of the render-engine tools: stages by name, whole files, compiled blobs.
#include "tools/krx-common/ShaderFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "krx/services/Memory.h"
#include "tools/krx-common/ToolSession.h"

namespace KrxTools {

// The match is exact and case-sensitive. The bits are distinct powers of two, so 0 is free to mean
// an unknown name.
uint32_t stageOf(const std::string& name)
{
    const std::pair<const char*, uint32_t> stages[] = {{"vert", 0x1}, {"tesc", 0x2}, {"tese", 0x4},
                                                       {"geom", 0x8}, {"frag", 0x10}, {"comp", 0x20}};
    for (const auto& [stageName, bit] : stages)
        if (name == stageName)
            return bit;
    return 0;
}

// A given name wins outright: an unknown one yields 0 rather than falling back to the suffix. Only
// the last suffix counts, without its dot: "blur.frag" gives "frag" and 0x10, while
// "blur.frag.glsl" gives "glsl" and 0.
uint32_t stageOfFile(const std::string& path, const std::string& name)
{
    const std::string suffix = std::filesystem::path(path).extension().string();
    return stageOf(name.empty() ? (suffix.empty() ? "" : suffix.substr(1)) : name);
}

bool readFile(const std::string& path, std::string* out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot read %s\n", toolName, path.c_str());
        return false;
    }
    // Replaces whatever `out` held; an empty file is a success with an empty string.
    out->assign(std::istreambuf_iterator<char>(file), {});
    return true;
}

// An unreadable file returns before `out` is touched; past that point the blob is cleared first,
// so it never keeps old contents after a failed compile.
bool compileFile(const IKRXComponentManager* manager, const std::string& path, uint32_t stage, KRXShaderBlob* out)
{
    std::string source;
    if (!readFile(path, &source))
        return false;
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    IKRXShaderCompiler2* compiler = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    // The request only points into `source` and `path`, so both must outlive the compile call.
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr,           "main", path.c_str(),
                                        stage,         KRXShaderSource_GLSL, 0, nullptr, nullptr};
    *out = {};
    return compiler->compile(&request, 0, memory->heap, out) == 0;
}

// Gives the data back to the heap that compileFile passed to the compiler, so it must run while
// the engine's modules are still loaded. Resetting the blob makes a second call on it do nothing.
void releaseBlob(const IKRXComponentManager* manager, KRXShaderBlob& blob)
{
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    if (blob.data)
        memory->heap->release(memory->heap->userData, blob.data);
    blob = {};
}

} // namespace KrxTools
