// The shader compiler library: drives glslang's front end and the SPIRV-Tools optimiser. This is
// the only file that includes their headers; it is built alone, with them, into
// plugins/krx/krx_shader_compiler.so, which the module opens at the first compile.
#include "krx/shaders/ShaderCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "krx/services/Logger.h"

namespace {

// Turns GLSL into SPIR-V in memory, or packs ready SPIR-V, and writes the result as one blob from
// the caller's allocator. A GLSL request is parsed, linked, translated and then run through the
// optimiser as its flags ask, with quoted includes served by an includer built from the request's
// extension chain. Failure texts go to the request's callback or else to the logger. The open
// function must run before a compile, since it fills the limits the parser needs; the close
// function undoes glslang's set-up, which the first GLSL compile starts.
IKRXLogger* compilerLogger = nullptr;
TBuiltInResource compilerLimits{};

// glslang's process set-up fills its keyword tables and costs every run that never compiles a
// shader; it is done at the first GLSL compile instead, and undone at unload only if it was.
std::mutex glslangProcessLock;
// Read and written only under the lock above. If the set-up fails this stays false, and the next
// GLSL compile tries again.
bool glslangProcessStarted = false;

void startGlslangProcess()
{
    const std::lock_guard<std::mutex> lock(glslangProcessLock);
    if (!glslangProcessStarted)
        glslangProcessStarted = glslang::InitializeProcess();
}

// The lock covers set-up and teardown but not the compiles between them, so no compile may still
// be running when this is called.
void finishGlslangProcess()
{
    const std::lock_guard<std::mutex> lock(glslangProcessLock);
    if (glslangProcessStarted)
        glslang::FinalizeProcess();
    glslangProcessStarted = false;
}

constexpr uint32_t spirv14StageMask = 0x3FC0; // task, mesh and the six ray-tracing stages
constexpr const char* unnamedSource = "<unnamed shader>";

// Drops null and empty texts, so callers can pass glslang's info logs without a check. A callback
// replaces the logger; the text is not sent to both.
void reportText(const KRXShaderCompileDesc2* request, const char* text)
{
    if (!text || !*text)
        return;
    if (request->logCallback) {
        request->logCallback->function(request->logCallback->userData, request, text);
        return;
    }
    if (compilerLogger)
        compilerLogger->log(KRX_LOG_ERROR, "Shader compiler", "%s:\n%s",
                            request->sourceName ? request->sourceName : unnamedSource, text);
}

// Expects exactly one stage bit. A combination such as 0x11 matches no case, is logged and is
// treated as a vertex shader.
EShLanguage glslangStage(uint32_t stage)
{
    switch (stage) {
    case 0x1: return EShLangVertex;
    case 0x2: return EShLangTessControl;
    case 0x4: return EShLangTessEvaluation;
    case 0x8: return EShLangGeometry;
    case 0x10: return EShLangFragment;
    case 0x20: return EShLangCompute;
    case 0x40: return EShLangTask;
    case 0x80: return EShLangMesh;
    case 0x100: return EShLangRayGen;
    case 0x200: return EShLangAnyHit;
    case 0x400: return EShLangClosestHit;
    case 0x800: return EShLangMiss;
    case 0x1000: return EShLangIntersect;
    case 0x2000: return EShLangCallable;
    default:
        if (compilerLogger)
            compilerLogger->log(KRX_LOG_ERROR, "ShaderVK", "invalid stage type (%u)", stage);
        return EShLangVertex;
    }
}

// Quoted includes come from the request's resolver or from the folder of the including file;
// angle-bracket includes keep glslang's default (no result).
class CompilerIncluder : public glslang::TShader::Includer {
public:
    // Walks the chain once and copies the payloads, so the last element of a kind wins. A kind
    // that is absent leaves its function pointers null, which is what the later checks test.
    explicit CompilerIncluder(const KRXExtensionHeader* chain)
    {
        for (const KRXExtensionHeader* element = chain; element; element = element->next) {
            if (element->kind == KRXExtensionKind_IncludeNotifier) {
                notifier = reinterpret_cast<const KRXIncludeNotifierElement*>(element)->payload;
            } else if (element->kind == KRXExtensionKind_IncludeResolver) {
                resolver = reinterpret_cast<const KRXIncludeResolverElement*>(element)->payload;
            } else if (element->kind == KRXExtensionKind_IncludeListener) {
                listener = reinterpret_cast<const KRXIncludeListenerElement*>(element)->payload;
            }
        }
    }

    // Takes the text from the resolver if the request has one, and otherwise from a file beside
    // the includer. The name put in the result becomes the includer of nested includes: "lib/a.h"
    // from "shaders/main.glsl" is "shaders/lib/a.h", and "b.h" inside it is then looked up as
    // "shaders/lib/b.h".
    IncludeResult* includeLocal(const char* headerName, const char* includerName, size_t) override
    {
        if (resolver.resolve) {
            void* handle = resolver.resolve(headerName, includerName);
            if (!handle)
                return missing(headerName, includerName);
            const char* name = resolver.name(handle);
            const char* text = resolver.data(handle);
            const uint64_t length = resolver.size(handle);
            if (notifier.notify)
                notifier.notify(notifier.userData, name);
            if (listener.listen)
                listener.listen(listener.userData, headerName, includerName, text, length);
            // The text is not copied and stays the resolver's until releaseInclude. The handle
            // travels in userData, which also marks the result as coming from the resolver.
            return new IncludeResult(name, text, length, handle);
        }
        const std::string includer = includerName ? includerName : "";
        const size_t slash = includer.find_last_of("/\\");
        const std::string path =
            (slash == std::string::npos ? std::string(".") : includer.substr(0, slash)) + "/" + headerName;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return missing(headerName, includerName);
        std::fseek(file, 0, SEEK_END);
        const long length = std::ftell(file);
        if (length <= 0) {
            std::fclose(file);
            return new IncludeResult(path, nullptr, 0, nullptr);
        }
        char* buffer = new char[static_cast<size_t>(length)];
        std::fseek(file, 0, SEEK_SET);
        const size_t read = std::fread(buffer, 1, static_cast<size_t>(length), file);
        std::fclose(file);
        if (notifier.notify)
            notifier.notify(notifier.userData, path.c_str());
        if (listener.listen)
            listener.listen(listener.userData, headerName, includerName, buffer, read);
        // Passes the number of bytes read, not the file length, so a short read never exposes
        // unfilled buffer. The null userData tells releaseInclude that the buffer was allocated
        // here.
        return new IncludeResult(path, buffer, read, nullptr);
    }

    void releaseInclude(IncludeResult* result) override
    {
        if (!result)
            return;
        // The two sources need different clean-up: a handle goes back to the resolver, which is
        // given the result too and so must be called before the delete; a file buffer is freed as
        // the char array it was allocated as.
        if (result->userData)
            resolver.release(result->userData, result);
        else
            delete[] result->headerData;
        delete result;
    }

private:
    // Tells the listener about the failure with a null text, so that the cache can record the
    // include as absent and notice when it appears.
    IncludeResult* missing(const char* headerName, const char* includerName) const
    {
        if (listener.listen)
            listener.listen(listener.userData, headerName, includerName, nullptr, 0);
        return nullptr;
    }

    KRXIncludeNotifier notifier{};
    KRXIncludeResolver resolver{};
    KRXIncludeListener listener{};
};

// Sends both info logs and, if the environment variable is set to any value, the preprocessed
// source too. That takes a second pass over the shader, which resolves the includes again and so
// calls the notifier and listener again.
void reportShaderFailure(const KRXShaderCompileDesc2* request, glslang::TShader& shader,
                         CompilerIncluder& includer)
{
    reportText(request, shader.getInfoLog());
    reportText(request, shader.getInfoDebugLog());
    if (!std::getenv("KRX_LOG_PREPROCESSED_SHADER"))
        return;
    std::string text;
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgOnlyPreprocessor |
                                                   EShMsgCascadingErrors);
    shader.preprocess(&compilerLimits, 0, ENoProfile, false, false, messages, &text, includer);
    if (!text.empty())
        reportText(request, ("Preprocessed shader (experimental):\n\n" + text).c_str());
}

// Writes the blob in one allocation of its exact size; false when the allocator answers null.
bool storeBlob(const KRXAllocator* allocator, const void* code, uint32_t codeSize, const char* entryPoint,
               KRXShaderBlob* out)
{
    const size_t nameLength = std::strlen(entryPoint);
    const uint64_t size = sizeof(KRXShaderBlobHeader) + codeSize + nameLength + 1;
    auto* bytes = static_cast<char*>(allocator->allocate(allocator->userData, size, 16));
    if (!bytes)
        return false;
    const KRXShaderBlobHeader header{KRX_SHADER_BLOB_MAGIC, 1, 0, codeSize};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, code, codeSize);
    std::memcpy(bytes + sizeof header + codeSize, entryPoint, nameLength + 1);
    out->size = size;
    out->data = bytes;
    return true;
}

// Runs the whole compile. The output is cleared before the first check and set only by storeBlob
// at the end, so each failing return leaves it empty.
uint32_t compileShader2(const KRXShaderCompileDesc2* request, uint32_t outputFormat, const KRXAllocator* allocator,
                        KRXShaderBlob* out)
{
    out->size = 0;
    out->data = nullptr;
    if (outputFormat != 0)
        return KRXShaderCompileResult_UnsupportedOutput;
    // SPIR-V is stored as it comes: glslang is not started and the optimiser does not run, so the
    // stage and flags have no effect.
    if (request->sourceKind == KRXShaderSource_SPIRV) {
        if (!storeBlob(allocator, request->code, static_cast<uint32_t>(request->size), request->entryPoint, out)) {
            reportText(request, "Out of memory while storing the compiled shader");
            return KRXShaderCompileResult_CompileFailed;
        }
        return KRXShaderCompileResult_Success;
    }
    if (request->sourceKind != KRXShaderSource_GLSL)
        return KRXShaderCompileResult_UnsupportedSource;

    startGlslangProcess();
    const EShLanguage stage = glslangStage(request->stage);
    // Picks the SPIR-V version by stage: mesh (0x80) overlaps the mask and gets 1.4, while compute
    // (0x20) does not and gets 1.3. The optimiser below must be given the matching environment.
    const bool spirv14 = (request->stage & spirv14StageMask) != 0;
    const uint32_t flags = request->flags;

    glslang::TShader shader(stage);
    // The second string ends a last line that has no newline of its own. Explicit lengths mean the
    // code needs no terminator.
    const char* strings[2] = {static_cast<const char*>(request->code), "\n"};
    const int lengths[2] = {static_cast<int>(static_cast<uint32_t>(request->size)), 1};
    const char* names[2] = {request->sourceName, ""};
    // The name given here is what the includer later receives as includerName for top-level
    // includes, so it decides the folder they are searched in.
    if (request->sourceName)
        shader.setStringsWithLengthsAndNames(strings, lengths, names, 2);
    else
        shader.setStringsWithLengths(strings, lengths, 2);
    if (request->preamble)
        shader.setPreamble(request->preamble);
    shader.setEntryPoint(request->entryPoint);
    shader.setAutoMapBindings((flags & KRXShaderCompileFlag_AutoMapBindings) != 0);
    shader.setAutoMapLocations((flags & KRXShaderCompileFlag_AutoMapLocations) != 0);
    shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    shader.setEnvTarget(glslang::EShTargetSpv, spirv14 ? glslang::EShTargetSpv_1_4 : glslang::EShTargetSpv_1_3);
    shader.setInvertY(false);
    shader.setNanMinMaxClamp(false);
    shader.setTextureSamplerTransformMode((flags & KRXShaderCompileFlag_SplitCombinedSamplers)
                                              ? EShTexSampTransUpgradeTextureRemoveSampler
                                              : EShTexSampTransKeep);
    // Under the relaxed rules glslang gathers loose uniforms, those declared outside a block, into
    // one block; these calls fix its name, set and binding.
    if (flags & KRXShaderCompileFlag_RelaxedVulkanRules) {
        shader.setEnvInputVulkanRulesRelaxed();
        shader.setGlobalUniformBlockName("__DefaultUniformBlock");
        shader.setGlobalUniformSet(0);
        shader.setGlobalUniformBinding(0);
    }

    CompilerIncluder includer(request->next);
    glslang::TShader::ForbidIncluder refuser;
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgCascadingErrors);
    // Without a source name there is no place to resolve from, so every include is refused, even
    // if the chain holds a resolver.
    glslang::TShader::Includer& parseIncluder =
        request->sourceName ? static_cast<glslang::TShader::Includer&>(includer) : refuser;
    if (!shader.parse(&compilerLimits, 0, ENoProfile, false, false, messages, parseIncluder)) {
        reportShaderFailure(request, shader, includer);
        return KRXShaderCompileResult_CompileFailed;
    }

    // Declared after the shader and so destroyed before it, as glslang requires of a program that
    // refers to its shaders.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO needs a linked program, and the short circuit skips it when linking fails. It is also
    // the step that hands out the automatic bindings and locations asked for above.
    if (!program.link(EShMsgDefault) || !program.mapIO()) {
        reportText(request, program.getInfoLog());
        reportText(request, program.getInfoDebugLog());
        reportShaderFailure(request, shader, includer);
        return KRXShaderCompileResult_CompileFailed;
    }

    std::vector<uint32_t> words;
    glslang::SpvOptions options;
    // Debug information is generated in every case and stripped later unless the request keeps it.
    options.generateDebugInfo = true;
    glslang::GlslangToSpv(*program.getIntermediate(stage), words, &options);

    const bool noStandardPasses = (flags & KRXShaderCompileFlag_NoStandardPasses) != 0;
    const bool keepDebugInfo = (flags & KRXShaderCompileFlag_KeepDebugInfo) != 0;
    const bool relaxed = (flags & KRXShaderCompileFlag_RelaxedVulkanRules) != 0;
    // The optimiser is skipped only when both flags are set and the relaxed rules are off, since
    // there is then nothing to run. With NoStandardPasses alone it still runs, to strip the debug
    // information.
    if (!(noStandardPasses && keepDebugInfo) || relaxed) {
        spvtools::Optimizer optimizer(spirv14 ? SPV_ENV_VULKAN_1_1_SPIRV_1_4 : SPV_ENV_VULKAN_1_1);
        // Messages of every severity are forwarded, as the level is ignored. Capturing the request
        // pointer is fine because the optimiser does not outlive this call.
        optimizer.SetMessageConsumer([request](spv_message_level_t, const char*, const spv_position_t&,
                                               const char* message) { reportText(request, message); });
        if (!noStandardPasses) {
            if (flags & KRXShaderCompileFlag_OptimizeSize)
                optimizer.RegisterSizePasses();
            else
                optimizer.RegisterPerformancePasses();
        }
        // Passes run in the order they are registered, so stripping comes after the standard ones.
        if (!keepDebugInfo)
            optimizer.RegisterPass(spvtools::CreateStripDebugInfoPass());
        spvtools::OptimizerOptions runOptions;
        // Run would otherwise validate the module before the passes.
        runOptions.set_run_validator(false);
        std::vector<uint32_t> optimised;
        if (!optimizer.Run(words.data(), words.size(), &optimised, runOptions))
            return KRXShaderCompileResult_OptimizerFailed;
        // Swapped only after a successful run; the code below then stores the words without caring
        // whether the optimiser ran.
        words.swap(optimised);
    }

    // The blob counts bytes and the vector counts 32-bit words: 250 words are 1000 bytes.
    if (!storeBlob(allocator, words.data(), static_cast<uint32_t>(words.size() * 4), request->entryPoint, out)) {
        reportText(request, "Out of memory while storing the compiled shader");
        return KRXShaderCompileResult_CompileFailed;
    }
    return KRXShaderCompileResult_Success;
}

// Fills the larger request for the simpler interface, with no preamble, source name, extension
// chain or callback. Includes are therefore refused, and messages go to the logger as coming from
// the unnamed shader.
uint32_t compileShader(const KRXShaderCompileDesc* request, const KRXAllocator* allocator, KRXShaderBlob* out)
{
    const KRXShaderCompileDesc2 full{request->code,     request->size,       nullptr, request->entryPoint,
                                     nullptr,           request->stage,      request->sourceKind,
                                     request->flags,    nullptr,             nullptr};
    return compileShader2(&full, request->outputFormat, allocator, out);
}

const IKRXShaderCompiler2 shaderCompiler2Table = {compileShader2};
const IKRXShaderCompiler shaderCompilerTable = {compileShader};

} // namespace

// The limits are copied before the tables are handed over, so the first compile finds them ready.
// The caller gets copies of the tables, but their pointers lead into this library and are good
// only while it stays loaded.
__attribute__((visibility("default"))) void krxShaderCompilerOpen(const IKRXComponentManager* manager,
                                                            IKRXShaderCompiler2* compiler2, IKRXShaderCompiler* compiler)
{
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &compilerLogger);
    compilerLimits = *GetDefaultResources();
    *compiler2 = shaderCompiler2Table;
    *compiler = shaderCompilerTable;
}

// Finishes glslang first and then drops the logger. The caller's table copies must not be used
// after this.
__attribute__((visibility("default"))) void krxShaderCompilerClose()
{
    finishGlslangProcess();
    compilerLogger = nullptr;
}
