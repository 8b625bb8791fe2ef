// Building an effect entry's pipeline description: technique and pass selection, the assembled
// text of a stage and its source name, generated-code hashes, Slang stages, compile failures,
// and the pass handed to the pipeline description helper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "krx/effects/EffectPassDesc.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/shaders/ShaderConfig.h"
#include "krx/StaticModules.h"
#include "krx/nimbrel/NimbrelBuiltinEffects.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelEffectPipelineBuild.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "krx/nimbrel/NimbrelServices.h"
#include "krx/nimbrel/NimbrelShaderIncludes.h"
#include "tests/krx/KrxModules.h"

namespace {

using namespace KRXNimbrelEffectDescLoaderModule;

// Apart from calls, which keeps counting through a test, the fields describe the last pass handed
// over. A build that fails before reaching the helper leaves the previous pass's values here.
struct KrxRecordedPass {
    std::vector<uint32_t> stageBits;
    std::vector<int32_t> reserved;
    uint32_t stateCount = 0;
    uint32_t semanticCount = 0;
    uint32_t calls = 0;
};
// The helper is a plain function pointer with no fixture to write to, so the record is global. Its
// address also serves as the non-null object of the handle the helper returns.
KrxRecordedPass krxRecordedPass;

// A helper that records the pass it is handed and answers a fixed handle.
int32_t krxRecordPipelineDesc(const KRXEffectVariantKey*, const KRXEffectPassDesc* pass, KRXPipelineDescHandle* out)
{
    KrxRecordedPass& recorded = krxRecordedPass;
    ++recorded.calls;
    recorded.stageBits.clear();
    recorded.reserved.clear();
    // The stage values are copied out one by one, so the tests can check them after the build has
    // returned.
    for (uint32_t i = 0; i < pass->stageCount; ++i) {
        recorded.stageBits.push_back(pass->stages[i].stage);
        recorded.reserved.push_back(pass->stages[i].reserved);
        // A stage that arrives without a real compiled binary fails the test here, even when the
        // build itself reports success.
        EXPECT_GT(pass->stages[i].binary.size, 16u);
    }
    recorded.stateCount = pass->stateCount;
    recorded.semanticCount = pass->semanticCount;
    *out = {&krxRecordedPass, nullptr, nullptr};
    return 0;
}

// build() passes this to getProgram cast to KRXEffectVariantKey, so the order and width of the
// fields are a contract with the code that reads the key: two 64-bit values, then two 32-bit ones.
struct KrxRequest {
    uint64_t techniqueHash;
    uint64_t stateKey;
    uint32_t shaderConfig;
    uint32_t extraShaderConfig;
};

class KrxNimbrelPipelineBuildTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        // The base class goes first because everything below needs its manager and logger.
        KrxServicesTest::SetUp();
        krxShaderCompilerModuleEntry(manager, 0);
        krxShaderCacheModuleEntry(manager, 0);
        IKRXHasher* hasher = nullptr;
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        Zelk::KRX::bindShaderConfigs(hasher);
        // Option sets live in a table shared by the whole process. Resetting it here and in
        // TearDown keeps one test's configurations out of the next.
        Zelk::KRX::resetShaderConfigs();
        manager->registerInterface("IKRXShaderConfig", sizeof(IKRXShaderConfig), &Zelk::KRX::shaderConfigTable());
        registerLoaderFactory(manager, 0);
        logger->addSink(&sink.sink);
        loader = createLoader(manager, nullptr);
        // The record outlives the fixture, so its call count must start again from zero for each
        // test.
        krxRecordedPass = {};
    }
    void TearDown() override
    {
        // The loader goes before the factory, the configuration table and the shader modules that
        // were set up ahead of it.
        destroyLoader(manager, loader);
        logger->removeSink(&sink.sink);
        registerLoaderFactory(manager, 1);
        // This runs after every test, including those that never called installHelper().
        manager->unregisterInterface("IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper));
        manager->unregisterInterface("IKRXShaderConfig", sizeof(IKRXShaderConfig));
        Zelk::KRX::resetShaderConfigs();
        // As the program unloads: the pre-unload listeners (the cache empties) before the entries.
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        krxShaderCacheModuleEntry(manager, 1);
        krxShaderCompilerModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }

    // The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value. The caller gets the record even when loading failed.
    KRXEffectDesc load(const char* name, const char* text)
    {
        KRXEffectDesc record{};
        EXPECT_EQ(loader->loadEffectDescFromText(loader->context, name, text, &record), 0);
        return record;
    }
    // Earlier messages are dropped first, so messages() afterwards holds just what this build
    // logged. A techniqueHash of 0 is what the tests pass for a technique written without a tag.
    int32_t build(const KRXEffectDesc& effect, uint64_t techniqueHash, uint32_t config = 0)
    {
        sink.messages.clear();
        const KrxRequest request{techniqueHash, 7, config, 0};
        // The handle starts as a non-null dummy. The null check after a failure therefore proves
        // that getProgram cleared it, not that it was left untouched.
        KRXPipelineDescHandle handle{reinterpret_cast<void*>(1), nullptr, nullptr};
        const int32_t result =
            effect.getProgram(effect.userData, reinterpret_cast<const KRXEffectVariantKey*>(&request), &handle);
        if (result != 0) {
            EXPECT_EQ(handle.object, nullptr);
        }
        return result;
    }
    void installHelper()
    {
        // The helper is static because its address stays registered after this function returns,
        // until TearDown unregisters it.
        static const IKRXEffectPipelineDescHelper helper{nullptr, krxRecordPipelineDesc};
        manager->registerInterface("IKRXEffectPipelineDescHelper", sizeof(helper), &helper);
    }
    // Folds the options into one configuration id. Each setOption call takes the id so far and
    // returns the id with one more option set, starting from 0, the configuration with no options.
    // Two options thus take two steps, and the second id is the result.
    uint32_t config(std::vector<std::pair<const char*, int32_t>> options)
    {
        uint32_t id = 0;
        for (const auto& [name, value] : options)
            id = configs().setOption(id, name, value);
        return id;
    }
    static const IKRXShaderConfig& configs() { return Zelk::KRX::shaderConfigTable(); }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages)
            texts.push_back(message.text);
        return texts;
    }

    KRXNimbrelEffectDescLoader* loader = nullptr;
    // The logger is given this member's address, so TearDown has to remove the sink before the
    // fixture is destroyed.
    KrxRecordingSink sink;
};

TEST_F(KrxNimbrelPipelineBuildTest, PicksTheTechniqueAndTheFirstPassItsConfigurationEnables)
{
    // Three passes: the first wants the option at 1, the second wants it at 0, and the third has
    // no condition. Only the third sets a state, so a state count of 1 identifies it.
    const KRXEffectDesc effect =
        load("passes", "Shader = 'void main() {}'\n[[semantics]]\nname = 'a'\nsemantic = 'b'\n"
                       "[[technique]]\ntag = 'Main'\n"
                       "[[technique.pass]]\nenableIfOptions.TESSELLATION_OPTION = 1\ncs.ref = 'Shader'\n"
                       "[[technique.pass]]\nenableIfOptions.TESSELLATION_OPTION = 0\ncs.source = 'void main() {}'\n"
                       "[[technique.pass]]\ncs.ref = 'Shader'\nstates.CullMode = 'Back'\n");
    installHelper();
    const uint64_t mainHash = hashString64("Main");
    // The all-ones hash matches no technique here, and the message prints it in decimal as
    // 18446744073709551615.
    EXPECT_EQ(build(effect, 0xFFFFFFFFFFFFFFFFull), -3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot find technique with hash 18446744073709551615 for passes."}));

    // Without the option the lenient test takes it as 0: the second pass.
    ASSERT_EQ(build(effect, mainHash), 0);
    EXPECT_TRUE(messages().empty());
    // The pass has one compute stage, and 32 is the stage bit for cs.
    EXPECT_EQ(krxRecordedPass.stageBits, (std::vector<uint32_t>{32}));
    EXPECT_EQ(krxRecordedPass.reserved, (std::vector<int32_t>{-1}));
    EXPECT_EQ(krxRecordedPass.stateCount, 0u);
    // The semantic is declared at the top level of the effect, outside any pass, and still reaches
    // the helper with the pass.
    EXPECT_EQ(krxRecordedPass.semanticCount, 1u);
    // With TESSELLATION_OPTION = 1 the first pass; with 2 none of the two, so the third.
    ASSERT_EQ(build(effect, mainHash, config({{"TESSELLATION_OPTION", 2}})), 0);
    EXPECT_EQ(krxRecordedPass.stateCount, 1u);
    ASSERT_EQ(build(effect, mainHash, config({{"TESSELLATION_OPTION", 1}})), 0);
    EXPECT_EQ(krxRecordedPass.stateCount, 0u);
    // Three builds succeeded. The lookup with the unknown hash failed before the helper was
    // called, so it does not count.
    EXPECT_EQ(krxRecordedPass.calls, 3u);

    // X is not set in the configuration, so it reads as 0 and does not equal 1. With no
    // unconditional pass to fall back on, selection fails.
    const KRXEffectDesc none =
        load("none", "[[technique]]\ntag = 'Main'\n[[technique.pass]]\nenableIfOptions.X = 1\ncs.source = 'x'\n");
    EXPECT_EQ(build(none, mainHash), -3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot find matching pass in technique for none."}));
}

TEST_F(KrxNimbrelPipelineBuildTest, AStageIsThePreambleTheDefinesAndItsSource)
{
    const KRXEffectDesc effect =
        load("assembly", "VertexShader = 'void main() {}'\n"
                         "[[technique.pass]]\nshaderOptions.OIT_OPTION = 1\nvs.ref = 'VertexShader'\n"
                         "ps.source = '#include \"x\"'\nstates.CullMode = 'None'\n");
    // The effect's userData is the loader's own entry. Reaching through it lets the test call the
    // assembly step directly, without compiling anything.
    auto& entry = *static_cast<NimbrelEffectDescEntry*>(effect.userData);
    const KRXNimbrelPassDesc& pass = entry.parsedDesc.techniques.at(0).passes.at(0);
    const NimbrelStageSource pixel =
        assembleStageSource(entry, 0, 0, pass.stages.at(1), "#define A 1\n", "#define OIT_OPTION 1\n");
    // The order is fixed: preamble, stage define, the two define blocks as passed in, then the
    // source. The include is still plain text here, so assembly does not resolve it.
    EXPECT_EQ(pixel.text, std::string(glslPreamble) + "#define SHADER_STAGE_PIXEL 1\n#define A 1\n"
                                                      "#define OIT_OPTION 1\n#include \"x\"");
    EXPECT_EQ(std::count(glslPreamble, glslPreamble + std::strlen(glslPreamble), '\n'), 9);
    // Text loaded without a file has an empty path, so the name starts with the separator. An
    // inline stage is named by its technique index, pass index and stage key.
    EXPECT_EQ(pixel.sourceName, "::inline.technique[0].pass[0].ps");
    entry.sourcePath = "/fx/a.toml";
    // With a path set, a stage given by reference is named after the path and the key it refers
    // to, not after its position.
    EXPECT_EQ(assembleStageSource(entry, 0, 0, pass.stages.at(0), "", "").sourceName, "/fx/a.toml::VertexShader");
    EXPECT_EQ(shaderStageName(4096), std::string("rayintersect"));
    // 3 combines two bits and is no single stage, so the answer is an empty string rather than
    // null.
    EXPECT_EQ(shaderStageDefine(3), std::string(""));
}

TEST_F(KrxNimbrelPipelineBuildTest, GeneratedCodeHashesSlangStagesAndCompileFailures)
{
    installHelper();
    const KRXEffectDesc effect =
        load("generated", "[[technique.pass]]\ncs.source = 'void main() {}'\n");
    // The two halves join as high times 2^32 plus low: 1 * 4294967296 + 2 = 4294967298.
    ASSERT_EQ(build(effect, 0, config({{"GENERATED_CODE_HASH_HIGH", 1}, {"GENERATED_CODE_HASH_LOW", 2}})), 0);
    EXPECT_TRUE(shaderBuildContext().hasGeneratedCodeHash);
    EXPECT_EQ(shaderBuildContext().generatedCodeHash, 4294967298ull);
    // The build context is shared between builds. With the low half missing, the flag left by the
    // previous build must be cleared, or that hash would be taken for this shader's.
    ASSERT_EQ(build(effect, 0, config({{"GENERATED_CODE_HASH_HIGH", 1}})), 0);
    EXPECT_FALSE(shaderBuildContext().hasGeneratedCodeHash);

    const KRXEffectDesc slang =
        load("slang", "[[technique.pass]]\ncs.source = 'x'\ncs.language = 'slang'\n");
    // The source 'x' is not valid GLSL either, yet the Slang refusal is the single message, so the
    // stage is turned away without a GLSL compile error.
    EXPECT_EQ(build(slang, 0), -3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Slang shader stages are not supported: ::inline.technique[0].pass[0].cs"}));

    // The level set here is the one the compile failure must be logged at, which is checked below.
    loader->setShaderErrorLogLevel(loader->context, 3);
    const KRXEffectDesc broken =
        load("broken", "[[technique.pass]]\ncs.source = 'void main() { undefined(); }'\n");
    EXPECT_EQ(build(broken, 0), -3);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages[0].level, 3u);
    // rfind with position 0 is a prefix test. What follows the prefix is the compiler's own text,
    // which the test leaves open.
    EXPECT_EQ(sink.messages[0].text.rfind("::inline.technique[0].pass[0].cs failed to compile:\n", 0), 0u);

    // A missing include fails the stage with the include handler's message.
    const KRXEffectDesc scene =
        load("scene", "[[technique.pass]]\ncs.source = '#include \"rasterizer/shaders/absent.comp\"'\n");
    EXPECT_EQ(build(scene, 0), -3);
    EXPECT_EQ(messages().at(0), "Couldn't find rasterizer/shaders/absent.comp, while trying to #include "
                                "it from ::inline.technique[0].pass[0].cs.");
    // Two calls come from the two generated-hash builds at the top. None of the three failing
    // effects reached the helper.
    EXPECT_EQ(krxRecordedPass.calls, 2u);
}

// A pass that failed for a file missing from the shader roots builds once the file appears
// there: the shader cache does not keep answering the old failure.
TEST_F(KrxNimbrelPipelineBuildTest, APassBuildsOnceItsMissingIncludeAppears)
{
    installHelper();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "krx_nimbrel_late_include";
    // A file left by an interrupted run would make the first build succeed, so the directory
    // starts empty.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "late");
    const std::string rootText = root.string();
    const char* const roots[] = {rootText.c_str()};
    const KRXNimbrelEffectDescLoaderSettings settings{0, nullptr, 1, roots, 0, nullptr};
    // The fixture's loader was created without settings, so this test needs its own, with one
    // shader root. build() works with it because it goes through the effect's getProgram and not
    // through the fixture's loader.
    KRXNimbrelEffectDescLoader* rooted = createLoader(manager, &settings);
    KRXEffectDesc effect{};
    ASSERT_EQ(rooted->loadEffectDescFromText(rooted->context, "late",
                                             "[[technique.pass]]\ncs.source = '#include \"late/kernel.comp\"'\n",
                                             &effect),
              0);
    // Failing twice makes sure that a repeated failure, which a cache could answer, does not block
    // the later success.
    EXPECT_EQ(build(effect, 0), -3);
    EXPECT_EQ(build(effect, 0), -3);
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the next build reads it.
    std::ofstream(root / "late/kernel.comp") << "layout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(build(effect, 0), 0);
    destroyLoader(manager, rooted);
    std::filesystem::remove_all(root);
}

// installHelper() is deliberately not called. The shader itself is valid, so the missing helper is
// the one reason for the failure.
TEST_F(KrxNimbrelPipelineBuildTest, WithoutTheDescriptionHelperABuiltPassIsRefusedWithOneLine)
{
    const KRXEffectDesc effect = load("clear2", "[[technique.pass]]\ncs.source = 'void main() {}'\n");
    EXPECT_EQ(build(effect, 0), -3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot make the pipeline description of clear2: "
                                                    "IKRXEffectPipelineDescHelper is not registered."}));
}

} // namespace

namespace {

// Every GLSL pass of the built-in effects, each with the configuration its conditions name,
// builds from the embedded library alone.
TEST_F(KrxNimbrelPipelineBuildTest, EveryBuiltinPassBuildsFromTheEmbeddedLibrary)
{
    installHelper();
    const char* const includeDirs[] = {"", "shaders", "shaders/include", "vumo/debug_settings/headers/include"};
    // No shader roots are given, so includes cannot be found in a directory on disk. The 4 must
    // match the length of includeDirs.
    const KRXNimbrelEffectDescLoaderSettings settings{0, nullptr, 0, nullptr, 4, includeDirs};
    KRXNimbrelEffectDescLoader* defaults = createLoader(manager, &settings);
    size_t built = 0;
    for (std::string_view name : builtinEffectNames()) {
        SCOPED_TRACE(name);
        KRXEffectDesc effect{};
        const IKRXEffectDescLoader* listener = defaults->getEffectDescLoader(defaults->context);
        // A string_view need not end in a null character, so the name is copied into a std::string
        // before it is passed as a C string.
        ASSERT_EQ(listener->loadEffectDesc(listener->context, std::string(name).c_str(), &effect), 0);
        const auto& desc = static_cast<NimbrelEffectDescEntry*>(effect.userData)->parsedDesc;
        for (const KRXNimbrelTechniqueDesc& technique : desc.techniques) {
            for (const KRXNimbrelPassDesc& pass : technique.passes) {
                // One Slang stage is enough to skip the whole pass, since building it would fail
                // with -3.
                const bool slang = std::any_of(pass.stages.begin(), pass.stages.end(), [](const auto& stage) {
                    return stage.language == KRXNimbrelShadingLanguage_Slang;
                });
                if (slang)
                    continue;
                // build() is told a technique and a configuration, not a pass. Setting the pass's
                // own conditions is what leads selection to it; a pass without conditions is built
                // with id 0.
                uint32_t id = 0;
                for (const KRXNimbrelShaderOption& option : pass.enableIfOptions)
                    id = configs().setOption(id, option.name.c_str(), option.value);
                const int32_t result = build(effect, technique.tagHash, id);
                EXPECT_EQ(result, 0) << technique.tag;
                // Success must also be silent: a build that returns 0 but logs something fails
                // here, with its first message shown.
                EXPECT_TRUE(messages().empty()) << (messages().empty() ? "" : messages()[0]);
                built += result == 0;
            }
        }
    }
    // One GLSL pass in each of the 26 effects without scene resources, 60 in the nine scene effects.
    EXPECT_EQ(built, 86u);
    destroyLoader(manager, defaults);
}

} // namespace
