// The shader compiler module (13). glslang and SPIRV-Tools are half of the program's relocated
// data and a third of its code, and only a run that compiles a shader uses them: they live in
// the shader compiler library, plugins/krx/krx_shader_compiler.so beside the program, which the
// module opens at the first compile and closes when it unloads. Its tables forward to the
// library's; a library that cannot be opened fails every compile, said once in the log.
#include "krx/shaders/ShaderCompiler.h"

#include "krx/services/Logger.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

namespace {

struct OpenedLibrary
{
    std::mutex lock;
    const IKRXComponentManager* manager = nullptr;
    void* handle = nullptr;
    bool refused = false;
    void (*close)() = nullptr;
    IKRXShaderCompiler2 compiler2{};
    IKRXShaderCompiler compiler{};
};

OpenedLibrary& library()
{
    static OpenedLibrary opened;
    return opened;
}

// Beside the running program: every program of the build has the folder beside it.
std::string libraryPath()
{
    const std::string relative = "plugins/krx/krx_shader_compiler.so";
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || length == ssize_t(sizeof program))
        return relative;
    const std::string path(program, std::size_t(length));
    return path.substr(0, path.rfind('/') + 1) + relative;
}

void reportRefusal(const IKRXComponentManager* manager, const std::string& path, const char* reason)
{
    IKRXLogger* logger = nullptr;
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    if (logger)
        logger->log(KRX_LOG_ERROR, "Shader compiler", "The shader compiler library '%s' cannot be opened: %s",
                    path.c_str(), reason ? reason : "no entries");
}

// The library's tables, opening it on the first call; null when it cannot be opened.
const OpenedLibrary* openedLibrary()
{
    OpenedLibrary& opened = library();
    const std::lock_guard<std::mutex> lock(opened.lock);
    if (opened.handle)
        return &opened;
    if (opened.refused || !opened.manager)
        return nullptr;
    const std::string path = libraryPath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* reason = handle ? nullptr : dlerror();
    auto* open = handle ? reinterpret_cast<decltype(&krxShaderCompilerOpen)>(dlsym(handle, "krxShaderCompilerOpen")) : nullptr;
    auto* close = handle ? reinterpret_cast<decltype(&krxShaderCompilerClose)>(dlsym(handle, "krxShaderCompilerClose")) : nullptr;
    if (!open || !close) {
        reportRefusal(opened.manager, path, reason);
        if (handle)
            dlclose(handle);
        opened.refused = true;
        return nullptr;
    }
    open(opened.manager, &opened.compiler2, &opened.compiler);
    opened.handle = handle;
    opened.close = close;
    return &opened;
}

uint32_t compile2(const KRXShaderCompileDesc2* request, uint32_t outputFormat, const KRXAllocator* allocator,
                  KRXShaderBlob* out)
{
    const OpenedLibrary* opened = openedLibrary();
    return opened ? opened->compiler2.compile(request, outputFormat, allocator, out) : KRXShaderCompileResult_CompileFailed;
}

uint32_t compile(const KRXShaderCompileDesc* request, const KRXAllocator* allocator, KRXShaderBlob* out)
{
    const OpenedLibrary* opened = openedLibrary();
    return opened ? opened->compiler.compile(request, allocator, out) : KRXShaderCompileResult_CompileFailed;
}

const IKRXShaderCompiler2 forwardingTable2 = {compile2};
const IKRXShaderCompiler forwardingTable = {compile};

} // namespace

void krxShaderCompilerModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    OpenedLibrary& opened = library();
    if (phase == 0) {
        {
            const std::lock_guard<std::mutex> lock(opened.lock);
            opened.manager = manager;
            opened.refused = false;
        }
        manager->registerInterface("IKRXShaderCompiler", sizeof(IKRXShaderCompiler), &forwardingTable);
        manager->registerInterface("IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &forwardingTable2);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXShaderCompiler", sizeof(IKRXShaderCompiler));
        manager->unregisterInterface("IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2));
        const std::lock_guard<std::mutex> lock(opened.lock);
        if (opened.handle) {
            opened.close();
            dlclose(opened.handle);
        }
        opened.handle = nullptr;
        opened.close = nullptr;
        opened.manager = nullptr;
    }
}
