// krx-effect build: the passes of an effect's techniques compiled into pipeline descriptions,
// without a device; optionally every stage's SPIR-V written to a folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderConfig.h"
#include "krx/nimbrel/NimbrelEffectDescParser.h"
#include "krx/nimbrel/NimbrelEffectPipelineBuild.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-effect/KrxEffect.h"

namespace KrxEffect {
namespace {

using namespace KrxTools;
using KRXNimbrelEffectDescLoaderModule::shaderStageName;

// Joins the names in the order of the pass's stage list, for example "vert+frag".
std::string stagesOf(const KRXNimbrelPassDesc& pass)
{
    std::string text;
    for (const KRXNimbrelShaderStageDesc& stage : pass.stages)
        text.append(text.empty() ? "" : "+").append(shaderStageName(stage.stage));
    return text;
}

// One Slang stage is enough to mark the whole pass.
bool isSlang(const KRXNimbrelPassDesc& pass)
{
    return std::any_of(pass.stages.begin(), pass.stages.end(),
                       [](const auto& stage) { return stage.language == KRXNimbrelShadingLanguage_Slang; });
}

// The SPIR-V words of each compiled stage as "<tag or default>.<pass>.<stage>.spv".
bool writeStages(const std::string& folder, const std::string& tag, size_t passIndex, const KRXRenderPipelineDesc& desc)
{
    // Each stage's bytes are a blob header followed by `codeSize` bytes of code; only the code
    // goes to the file. Stages already written stay on disk when a later one fails.
    for (uint32_t i = 0; i < desc.stageCount; ++i) {
        const KRXPipelineStageShort& stage = desc.stages[i];
        KRXShaderBlobHeader header{};
        // Checked before the copy, which would otherwise read past a short blob. The header is
        // copied out rather than cast in place, so the blob's alignment does not matter.
        if (stage.byteCount < sizeof header)
            return false;
        std::memcpy(&header, stage.bytes, sizeof header);
        // The magic confirms the layout before `codeSize` is trusted as a length, and the sum
        // keeps the write inside the stage's bytes.
        if (header.magic != KRX_SHADER_BLOB_MAGIC || sizeof header + header.codeSize > stage.byteCount)
            return false;
        // An untagged technique's first pass gives names such as "default.0.frag.spv". The folder
        // is not created here, so a missing one ends in the write error below.
        const std::string path = folder + "/" + (tag.empty() ? "default" : tag) + "." + std::to_string(passIndex) +
                                 "." + shaderStageName(stage.stage) + ".spv";
        std::ofstream out(path, std::ios::binary);
        out.write(static_cast<const char*>(stage.bytes) + sizeof header, header.codeSize);
        if (!out) {
            std::fprintf(stderr, "krx-effect: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int build(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    // The last list names the switches that take no value; the others are options with one.
    // Exactly one effect name must remain.
    if (!parse(arguments, {"--effect-path", "--shader-root", "--options", "--spirv"}, &args, {"--all-passes"}) ||
        args.positional.size() != 1) {
        std::fprintf(stderr, "usage: krx-effect build [--effect-path DIR]... [--shader-root DIR]... "
                             "[--options NAME=V[,NAME=V]...] [--all-passes] [--spirv DIR] NAME\n");
        return 2;
    }
    // Stays 0 without --options, so passes are then matched against the configuration word 0.
    uint32_t options = 0;
    if (const std::string* text = args.option("--options"); text && !parseOptions(manager, *text, &options))
        return 2;
    IKRXShaderConfig* configs = nullptr;
    krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &configs);
    const EffectSession session(manager, args.all("--effect-path"), args.all("--shader-root"));
    const KRXEffect* effect = session.effect(args.positional[0]);
    if (!effect)
        return 1;
    const bool allPasses = args.option("--all-passes") != nullptr;
    const std::string* spirv = args.option("--spirv");
    // A failed pass does not stop the loop: the remaining passes are still built and printed, and
    // the failure shows in the exit code.
    bool failed = false;
    for (const KRXNimbrelTechniqueDesc& technique : nimbrelDescOf(effect).techniques) {
        const std::string label = technique.tag.empty() ? "-" : technique.tag;
        for (size_t index = 0; index < technique.passes.size(); ++index) {
            const KRXNimbrelPassDesc& pass = technique.passes[index];
            // Restarts from the user's options for each pass, so that the conditions of one pass
            // do not leak into the next.
            uint32_t config = options;
            // With --all-passes the pass's own conditions are written over the user's options,
            // giving a configuration that meets them. Without it, passes whose conditions fail are
            // skipped and the loop ends after the first match, so each technique prints at most
            // one line, and none when no pass matches.
            if (allPasses) {
                for (const KRXNimbrelShaderOption& option : pass.enableIfOptions)
                    config = configs->setOption(config, option.name.c_str(), option.value);
            } else if (!KRXNimbrelEffectDescLoaderModule::matchShaderOptions(configs, pass.enableIfOptions, options)) {
                continue;
            }
            // An unsupported pass is reported but does not make the run fail. Without --all-passes
            // it still counts as the selected pass, so no later one is tried.
            if (isSlang(pass)) {
                std::printf("%s pass %zu slang: not supported\n", label.c_str(), index);
            } else {
                // The variant is requested by technique hash and configuration, not by pass index;
                // `index` serves only the printed line and the file names. That is why `config`
                // has to satisfy the pass's conditions.
                const VariantDesc variant(effect, {technique.tagHash, 0, config, 0});
                // The short circuit keeps writeStages from seeing the description of a variant
                // that was not built. A failed write marks the pass as failed, just like a failed
                // build.
                const bool ok = variant.built() && (!spirv || writeStages(*spirv, technique.tag, index, variant.desc()));
                std::printf("%s pass %zu %s %s\n", label.c_str(), index, stagesOf(pass).c_str(), ok ? "ok" : "failed");
                failed = failed || !ok;
            }
            if (!allPasses)
                break; // the pass the configuration selects
        }
    }
    return failed ? 1 : 0;
}

} // namespace KrxEffect
