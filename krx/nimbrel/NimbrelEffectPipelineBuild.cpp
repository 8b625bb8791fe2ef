/*
 * Turns one variant request into a pipeline description. The technique is found by hash, the pass
 * by the combined configuration, and each stage of that pass that strictly matches is built and
 * collected as a binary for the pipeline description helper. GLSL stages are assembled into one
 * text and go through the shader cache, which keeps the blob; SPIR-V stages are read from a file
 * and wrapped into blobs that this call owns until the helper returns. The shared build context is
 * refilled before each stage is built. A stage that fails to build stops the helper from being
 * called, so the output handle stays zero.
 */
#include "krx/nimbrel/NimbrelEffectPipelineBuild.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "krx/effects/EffectPassDesc.h"
#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelEffectDescParser.h"
#include "krx/nimbrel/NimbrelServices.h"
#include "krx/nimbrel/NimbrelShaderIncludes.h"

namespace KRXNimbrelEffectDescLoaderModule {

// GLSL wants `#version` ahead of every other directive, so this text goes in before the defines.
// An extension marked `require` fails the compile where it is unsupported, while `enable` on the
// fragment interlock only draws a warning.
const char* const glslPreamble = "#version 460\n"
                                 "#extension GL_GOOGLE_include_directive : require\n"
                                 "#extension GL_ARB_fragment_shader_interlock : enable\n"
                                 "#extension GL_ARB_gpu_shader_int64 : require\n"
                                 "#extension GL_ARB_shader_clock : require\n"
                                 "#extension GL_EXT_nonuniform_qualifier : require\n"
                                 "#extension GL_EXT_null_initializer : require\n"
                                 "#extension GL_EXT_ray_query : require\n"
                                 "#extension GL_EXT_scalar_block_layout : require\n";

namespace {

// One row of the stage table: the single bit that selects it, the define put into the stage's
// text, and the short name used in the source names of inline stages.
struct StageNames {
    uint32_t bit;
    const char* define;
    const char* name;
};

// The bits run from 1 to 8192, one power of two per row. Each define ends in a newline because the
// texts are joined without separators, and a directive must end its own line.
constexpr StageNames stageNames[] = {
    {1, "#define SHADER_STAGE_VERTEX 1\n", "vs"},
    {2, "#define SHADER_STAGE_HULL 1\n", "hs"},
    {4, "#define SHADER_STAGE_DOMAIN 1\n", "ds"},
    {8, "#define SHADER_STAGE_GEOMETRY 1\n", "gs"},
    {16, "#define SHADER_STAGE_PIXEL 1\n", "ps"},
    {32, "#define SHADER_STAGE_COMPUTE 1\n", "cs"},
    {64, "#define SHADER_STAGE_TASK 1\n", "ts"},
    {128, "#define SHADER_STAGE_MESH 1\n", "ms"},
    {256, "#define SHADER_STAGE_RAY_GEN 1\n", "raygen"},
    {512, "#define SHADER_STAGE_RAY_ANY_HIT 1\n", "rayanyhit"},
    {1024, "#define SHADER_STAGE_RAY_CLOSEST_HIT 1\n", "rayclosesthit"},
    {2048, "#define SHADER_STAGE_RAY_MISS 1\n", "raymiss"},
    {4096, "#define SHADER_STAGE_RAY_INTERSECTION 1\n", "rayintersect"},
    {8192, "#define SHADER_STAGE_RAY_CALLABLE 1\n", "raycallable"},
};

// Compares for equality and does not test bits, so a mask of two stages such as 17 (1 | 16) finds
// no row and gives null.
const StageNames* stageNamesOf(uint32_t bit)
{
    for (const StageNames& names : stageNames)
        if (names.bit == bit)
            return &names;
    return nullptr;
}

// The request {technique hash, state key, configuration, second configuration}, 24 bytes.
struct PipelineRequest {
    // Compared with the `tagHash` of the parsed techniques.
    uint64_t techniqueHash;
    uint64_t stateKey;
    uint32_t shaderConfig;
    uint32_t extraShaderConfig;
};
// The request is filled by a raw copy from the key, so its layout must hold without padding: 8 + 8
// + 4 + 4 = 24.
static_assert(sizeof(PipelineRequest) == 24);

// The compiler reports each non-empty diagnostic of a failed build once.
void reportShaderBuildFailure(void* context, const KRXShaderCompileDesc2* request, const char* text)
{
    // The context is the entry that `buildGlslStage` put into the callback; its loader decides the
    // log level.
    const auto& entry = *static_cast<const NimbrelEffectDescEntry*>(context);
    logMessage(services().logger, entry.loader->shaderErrorLogLevel, loaderCategory, "{0} failed to compile:\n{1}",
               request->sourceName ? request->sourceName : "", text);
}

// The include listener's list of resolved names, dropped with the stage's build.
void recordIncludedFile(void* list, const char* path)
{
    // A null path is stored as an empty string, since a `std::string` must not be built from null.
    static_cast<std::vector<std::string>*>(list)->push_back(path ? path : "");
}

std::string definesOf(const IKRXShaderConfig* configs, uint32_t config)
{
    const char* text = configs->getDefines ? configs->getDefines(config) : nullptr;
    return text ? text : ""; // copied: the text lives only until the next configuration is interned
}

uint32_t optionValue(const IKRXShaderConfig* configs, uint32_t config, const char* name, int32_t* value)
{
    // Gives 0 and leaves `value` untouched when the table lacks either function; the caller takes
    // only 1 as found.
    return configs->getOptionId && configs->getOptionValue
               ? configs->getOptionValue(config, configs->getOptionId(name), value)
               : 0;
}

// Compiles one GLSL stage through the shader cache; the blob stays the cache's.
bool buildGlslStage(NimbrelEffectDescEntry& entry, const KRXNimbrelShaderStageDesc& stage,
                    const NimbrelStageSource& source, KRXShaderBinary* binary)
{
    std::vector<std::string> included;
    // The listener heads the extension chain and links on to the include handler, so the one
    // pointer in the description carries both.
    const KRXIncludeNotifierElement listener{{KRXExtensionKind_IncludeNotifier, &shaderIncludeHandler().header},
                                             {recordIncludedFile, &included}};
    const KRXShaderLogCallback callback{reportShaderBuildFailure, &entry};
    // The description only points at the text, the names, the callback and the listener, so all of
    // them have to outlive the `getShader` call below.
    const KRXShaderCompileDesc2 desc{source.text.data(),
                                     source.text.size(),
                                     nullptr,
                                     stage.entryPoint.c_str(),
                                     source.sourceName.c_str(),
                                     stage.stage,
                                     KRXShaderSource_GLSL,
                                     KRXShaderCompileFlag_NoStandardPasses | KRXShaderCompileFlag_KeepDebugInfo,
                                     &callback,
                                     &listener.header};
    const IKRXShaderCache* cache = services().shaderCache;
    KRXShaderBlob blob{};
    // An empty blob counts as a failure even when the cache answers 0.
    if (!cache->getShader || cache->getShader(&desc, 0, &blob) != 0 || !blob.size)
        return false;
    *binary = {blob.size, blob.data};
    return true;
}

// Wraps the SPIR-V file a stage's `source` names; the blob is the caller's to free.
bool buildSpirvStage(NimbrelEffectDescEntry& entry, const KRXNimbrelShaderStageDesc& stage, KRXShaderBinary* binary)
{
    const KRXNimbrelServices& s = services();
    const KRXAllocator* heap = s.memory->heap;
    KRXFileData file{};
    if (!s.fileSystem->readFile || s.fileSystem->readFile(stage.source.c_str(), heap, &file) != 0) {
        logMessage(s.logger, entry.loader->shaderErrorLogLevel, loaderCategory,
                   "Could not read SPIRV binary from effect file.");
        return false;
    }
    const KRXShaderCompileDesc2 desc{file.data, file.size, nullptr, "main", "", 0, KRXShaderSource_SPIRV, 0, nullptr,
                                     nullptr};
    KRXShaderBlob blob{};
    const bool wrapped = s.shaderCompiler->compile && s.shaderCompiler->compile(&desc, 0, heap, &blob) == 0 && blob.size;
    // Released before the result is looked at, so that both exits below free the file's bytes.
    heap->release(heap->userData, file.data);
    if (!wrapped) {
        logMessage(s.logger, entry.loader->shaderErrorLogLevel, loaderCategory,
                   "Could not read SPIRV binary from effect file.");
        return false;
    }
    *binary = {blob.size, blob.data};
    return true;
}

} // namespace

const char* shaderStageDefine(uint32_t stageBit)
{
    const StageNames* names = stageNamesOf(stageBit);
    // An empty string instead of null lets callers append the result to a `std::string` unchecked.
    return names ? names->define : "";
}

const char* shaderStageName(uint32_t stageBit)
{
    const StageNames* names = stageNamesOf(stageBit);
    return names ? names->name : "";
}

// Joins the text in a fixed order: preamble (GLSL only), stage define, configuration defines, pass
// defines, then the stage's own source, which can therefore test all of those defines. A `ref`
// wins over an inline `source`. An inline pixel stage in technique 0, pass 1 is named
// "<path>::inline.technique[0].pass[1].ps"; with neither `ref` nor `source` the text ends after
// the defines and the name after "::".
NimbrelStageSource assembleStageSource(const NimbrelEffectDescEntry& entry, uint32_t techniqueIndex,
                                       uint32_t passIndex, const KRXNimbrelShaderStageDesc& stage,
                                       const std::string& configDefines, const std::string& passDefines)
{
    NimbrelStageSource source;
    if (stage.language == KRXNimbrelShadingLanguage_GLSL)
        source.text = glslPreamble;
    source.text += shaderStageDefine(stage.stage);
    source.text += configDefines;
    source.text += passDefines;
    source.sourceName = entry.sourcePath.string() + "::";
    if (!stage.ref.empty()) {
        const auto found = entry.parsedDesc.shaderSources.find(stage.ref);
        if (found == entry.parsedDesc.shaderSources.end()) {
            logError(services().logger, loaderCategory, "Shader source {0} not found.", stage.ref);
            source.found = false;
            return source;
        }
        source.sourceName += stage.ref;
        source.text += found->second;
    } else if (!stage.source.empty()) {
        source.sourceName +=
            fmt::format("inline.technique[{0}].pass[{1}].{2}", techniqueIndex, passIndex, shaderStageName(stage.stage));
        source.text += stage.source;
    }
    return source;
}

int32_t getProgram(void* context, const KRXEffectVariantKey* key, KRXPipelineDescHandle* out)
{
    auto& entry = *static_cast<NimbrelEffectDescEntry*>(context);
    const KRXNimbrelServices& s = services();
    *out = {};
    PipelineRequest request;
    // Copying the bytes avoids reading the key through a pointer of another type; the key must
    // hold at least 24 bytes.
    std::memcpy(&request, key, sizeof request);

    const auto& techniques = entry.parsedDesc.techniques;
    // The first technique with the hash wins, so a later one with the same hash is not reached.
    const auto technique = std::find_if(techniques.begin(), techniques.end(), [&](const KRXNimbrelTechniqueDesc& t) {
        return t.tagHash == request.techniqueHash;
    });
    if (technique == techniques.end()) {
        logError(s.logger, loaderCategory, "Cannot find technique with hash {} for {}.", request.techniqueHash,
                 entry.name);
        return -3;
    }
    const IKRXShaderConfig* configs = s.shaderConfig;
    // Without `combine` the second configuration is ignored.
    const uint32_t config =
        configs->combine ? configs->combine(request.shaderConfig, request.extraShaderConfig) : request.shaderConfig;
    // The first match wins and the test is lenient, so a pass without enabling options hides every
    // pass after it.
    const auto pass = std::find_if(technique->passes.begin(), technique->passes.end(), [&](const KRXNimbrelPassDesc& p) {
        return matchShaderOptions(configs, p.enableIfOptions, config);
    });
    if (pass == technique->passes.end()) {
        logError(s.logger, loaderCategory, "Cannot find matching pass in technique for {0}.", entry.name);
        return -3;
    }
    const std::string configDefines = definesOf(configs, config);
    std::vector<KRXShaderOptionValue> words;
    for (const KRXNimbrelShaderOption& option : pass->shaderOptions)
        words.push_back({configs->getOptionId ? configs->getOptionId(option.name.c_str()) : 0, option.value});
    // The pass's options are interned as a configuration of their own, starting from 0, so their
    // defines stay apart from the request's. Interning ends the life of earlier define texts,
    // which is why `configDefines` was copied beforehand.
    const uint32_t passConfig = words.empty() || !configs->setOptions
                                    ? 0
                                    : configs->setOptions(0, static_cast<uint32_t>(words.size()), words.data());
    const std::string passDefines = definesOf(configs, passConfig);

    int32_t high = 0, low = 0;
    // Both halves must be present; one alone counts as no hash.
    const bool hasHash = optionValue(configs, config, "GENERATED_CODE_HASH_HIGH", &high) == 1 &&
                         optionValue(configs, config, "GENERATED_CODE_HASH_LOW", &low) == 1;
    // Each half goes through `uint32_t` first to stop sign extension: high = 1 and low = -1 give
    // 0x00000001FFFFFFFF, whereas a directly widened -1 would set all the upper bits.
    const uint64_t generatedCodeHash =
        hasHash ? (uint64_t(uint32_t(high)) << 32) | uint64_t(uint32_t(low)) : 0;

    const auto techniqueIndex = static_cast<uint32_t>(technique - techniques.begin());
    const auto passIndex = static_cast<uint32_t>(pass - technique->passes.begin());
    int32_t result = 0;
    std::vector<KRXEffectStageBinary> stages;
    std::vector<const void*> ownBlobs; // the wrapped SPIR-V blobs of this call
    for (const KRXNimbrelShaderStageDesc& stage : pass->stages) {
        // Strict, unlike the choice of the pass: an option wanted as 0 but not held by the
        // configuration still enables a pass, yet leaves out a stage.
        if (!matchShaderOptionsStrict(configs, stage.options, config))
            continue;
        const NimbrelStageSource source =
            assembleStageSource(entry, techniqueIndex, passIndex, stage, configDefines, passDefines);
        // Leaves `result` at 0, so the pipeline is still made from the other stages.
        if (!source.found)
            continue;
        if (stage.language == KRXNimbrelShadingLanguage_Slang) {
            // No Slang compiler here: nothing reaches the GLSL compiler.
            logMessage(s.logger, entry.loader->shaderErrorLogLevel, loaderCategory,
                       "Slang shader stages are not supported: {0}", source.sourceName);
            result = -3;
            break;
        }
        // Must be set before the build below. `hasHash` travels with the value, which keeps a real
        // hash of 0 distinct from no hash.
        shaderBuildContext() = {hasHash, &entry, generatedCodeHash};
        KRXShaderBinary binary{};
        const bool built = stage.language == KRXNimbrelShadingLanguage_SPIRV ? buildSpirvStage(entry, stage, &binary)
                                                                            : buildGlslStage(entry, stage, source, &binary);
        if (!built) {
            // The loop goes on after a failed build, so the errors of the remaining stages are
            // logged in the same call.
            result = -3;
            continue;
        }
        // Only wrapped SPIR-V blobs are noted for release; a GLSL blob belongs to the cache.
        if (stage.language == KRXNimbrelShadingLanguage_SPIRV)
            ownBlobs.push_back(binary.data);
        stages.push_back({stage.stage, -1, binary});
    }
    if (result == 0) {
        // Holds only pointers into the pass, the entry and `stages`, which stay unchanged until
        // the helper returns.
        const KRXEffectPassDesc passDesc{static_cast<uint32_t>(pass->states.size()),
                                         pass->states.data(),
                                         static_cast<uint32_t>(stages.size()),
                                         stages.data(),
                                         static_cast<uint32_t>(entry.parsedDesc.semantics.size()),
                                         entry.parsedDesc.semantics.data()};
        const IKRXEffectPipelineDescHelper* helper = s.pipelineDescHelper;
        if (helper->createPipelineDesc) {
            result = helper->createPipelineDesc(key, &passDesc, out);
        } else {
            logError(s.logger, loaderCategory,
                     "Cannot make the pipeline description of {0}: IKRXEffectPipelineDescHelper is not registered.",
                     entry.name);
            result = -3;
        }
    }
    // Runs after success and failure alike, and only once the helper is done with the binaries
    // that point into these blobs.
    for (const void* blob : ownBlobs)
        s.memory->heap->release(s.memory->heap->userData, const_cast<void*>(blob));
    return result;
}

} // namespace KRXNimbrelEffectDescLoaderModule
