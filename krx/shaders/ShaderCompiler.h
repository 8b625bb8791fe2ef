#pragma once
// "IKRXShaderCompiler2" and "IKRXShaderCompiler" (module 13): GLSL of one stage to optimised
// SPIR-V for Vulkan, or already compiled SPIR-V wrapped as it is, handed back as a
// compiled-shader blob. glslang and SPIRV-Tools stay inside ShaderCompiler.cpp, the shader
// compiler library (plugins/krx/krx_shader_compiler.so beside the program), which the module
// (ShaderCompilerLoader.cpp) opens at the first compile.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/services/Memory.h"

// Compiled-shader blob: {u32 magic 0x4444, u32 version 1, u32 format 0, u32 code size n},
// n bytes of code, then the entry point with its zero. Exactly 17 + n + length(entry) bytes.
struct KRXShaderBlobHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t format;
    uint32_t codeSize;
};
static_assert(sizeof(KRXShaderBlobHeader) == 16);
constexpr uint32_t KRX_SHADER_BLOB_MAGIC = 0x4444;

struct KRXShaderBlob {
    uint64_t size; // 0 when the compile failed
    void* data;    // the caller frees it with the allocator it passed
};

enum KRXShaderSource : uint32_t { KRXShaderSource_GLSL = 0, KRXShaderSource_SPIRV = 3 };

enum KRXShaderCompileFlag : uint32_t {
    KRXShaderCompileFlag_NoStandardPasses = 0x01,
    KRXShaderCompileFlag_OptimizeSize = 0x02,
    KRXShaderCompileFlag_RelaxedVulkanRules = 0x04,
    KRXShaderCompileFlag_AutoMapBindings = 0x08,
    KRXShaderCompileFlag_AutoMapLocations = 0x10,
    KRXShaderCompileFlag_KeepDebugInfo = 0x20,
    KRXShaderCompileFlag_SplitCombinedSamplers = 0x40,
};

enum KRXShaderCompileResult : uint32_t {
    KRXShaderCompileResult_Success = 0,
    KRXShaderCompileResult_UnsupportedSource = 1,
    KRXShaderCompileResult_UnsupportedOutput = 2,
    KRXShaderCompileResult_CompileFailed = 4,
    KRXShaderCompileResult_OptimizerFailed = 8,
};

// Head of every element of the engine's extension chains; the payload follows at byte 16.
struct KRXExtensionHeader {
    uint32_t kind;
    const KRXExtensionHeader* next;
};

enum KRXExtensionKind : uint32_t {
    KRXExtensionKind_IncludeNotifier = 7,
    KRXExtensionKind_IncludeResolver = 8,
    KRXExtensionKind_IncludeListener = 9,
};

struct KRXIncludeNotifier {
    void (*notify)(void* userData, const char* path);
    void* userData;
};

struct KRXIncludeResolver {
    void* (*resolve)(const char* headerName, const char* includerName);
    const char* (*name)(void* handle);
    const char* (*data)(void* handle);
    uint64_t (*size)(void* handle);
    void (*release)(void* handle, void* includeResult);
};

// Hears every include the compiler loads, and with a null text (length 0) every quoted include
// that could not be opened, so a listener can tell when a missing file appears.
struct KRXIncludeListener {
    void* userData;
    void (*listen)(void* userData, const char* headerName, const char* includerName, const char* text,
                   uint64_t length);
};

template <class Payload>
struct KRXExtensionElement {
    KRXExtensionHeader header;
    Payload payload;
};
using KRXIncludeNotifierElement = KRXExtensionElement<KRXIncludeNotifier>;
using KRXIncludeResolverElement = KRXExtensionElement<KRXIncludeResolver>;
using KRXIncludeListenerElement = KRXExtensionElement<KRXIncludeListener>;

struct KRXShaderCompileDesc2;

struct KRXShaderLogCallback {
    void (*function)(void* userData, const KRXShaderCompileDesc2* request, const char* text);
    void* userData;
};

struct KRXShaderCompileDesc2 {
    const void* code;
    uint64_t size;
    const char* preamble;
    const char* entryPoint;
    const char* sourceName;
    uint32_t stage; // one Vulkan shader-stage bit
    uint32_t sourceKind;
    uint32_t flags;
    const KRXShaderLogCallback* logCallback;
    const KRXExtensionHeader* next;
};

struct KRXShaderCompileDesc {
    const void* code;
    uint64_t size;
    const char* entryPoint;
    uint32_t stage;
    uint32_t sourceKind;
    uint32_t flags;
    uint32_t outputFormat;
};

struct IKRXShaderCompiler2 {
    uint32_t (*compile)(const KRXShaderCompileDesc2* request, uint32_t outputFormat,
                        const KRXAllocator* allocator, KRXShaderBlob* out);
};

struct IKRXShaderCompiler {
    uint32_t (*compile)(const KRXShaderCompileDesc* request, const KRXAllocator* allocator,
                        KRXShaderBlob* out);
};

void krxShaderCompilerModuleEntry(const IKRXComponentManager* manager, uint32_t phase);

// The shader compiler library's two entries. Open fills the compile tables (the library's
// logger is the manager's); close undoes glslang's process set-up if a compile made it.
extern "C" void krxShaderCompilerOpen(const IKRXComponentManager* manager, IKRXShaderCompiler2* compiler2,
                                      IKRXShaderCompiler* compiler);
extern "C" void krxShaderCompilerClose();
