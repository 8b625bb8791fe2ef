// The Nimbrel effect-description parser and the built-in descriptions: the failure table's
// messages, document order, state inheritance and replication, automatic semantics, and the
// 35 built-in texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "krx/shaders/ShaderConfig.h"
#include "krx/nimbrel/NimbrelBuiltinEffects.h"
#include "krx/nimbrel/NimbrelEffectDescParser.h"
#include "krx/nimbrel/NimbrelLoaderModule.h"
#include "krx/nimbrel/NimbrelServices.h"
#include "tests/krx/KrxModules.h"

namespace {

using namespace KRXNimbrelEffectDescLoaderModule;

// Core services, the loader module's service pointers and a sink on the engine logger.
class KrxNimbrelParserTest : public KrxServicesTest {
protected:
    // The base class comes first because the lines after it use the manager and the logger. The 0
    // passed to registerLoaderFactory registers the factory and the 1 in TearDown takes it back.
    // The sink goes on last, so it records nothing from the registration.
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        registerLoaderFactory(manager, 0);
        logger->addSink(&sink.sink);
    }
    // Undoes SetUp in reverse. The logger holds a pointer to a member of this fixture, so the sink
    // has to be taken off before the fixture is destroyed.
    void TearDown() override
    {
        logger->removeSink(&sink.sink);
        registerLoaderFactory(manager, 1);
        KrxServicesTest::TearDown();
    }

    // Clears the sink first, so that messages() afterwards tells of this one parse. The view is
    // one byte longer than the text: c_str() guarantees a NUL at index size(), and the parser
    // expects that NUL to be counted, as it is in a loaded file and in the built-in texts. A text
    // of 14 characters is passed as 15 bytes.
    bool parse(KRXNimbrelEffectDesc& desc, const std::string& text)
    {
        sink.messages.clear();
        return parseEffectDesc(desc, std::string_view(text.c_str(), text.size() + 1), "test.toml");
    }
    // Gives the texts alone, in the order logged, and leaves the sink as it is. Level and category
    // have to be read from sink.messages.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& message : sink.messages)
            texts.push_back(message.text);
        return texts;
    }
    uint64_t hash(const char* text) const { return hashString64(text); }

    KrxRecordingSink sink;
};

// Keeps the order of the states and any uid that occurs twice, so comparing its result checks
// position and repetition as well as presence.
std::vector<uint32_t> uidsOf(const KRXNimbrelPassDesc& pass)
{
    std::vector<uint32_t> uids;
    for (const KRXNimbrelStateValue& state : pass.states)
        uids.push_back(state.uid);
    return uids;
}

// A compute stage alone needs no states table, which makes this the shortest pass that parses. It
// ends with a newline and leaves the pass table open, so keys appended after it, such as
// enableIfOptions.A, belong to this pass.
const char* const computePass = "[[technique.pass]]\ncs.source = 'void main() {}'\n";

TEST_F(KrxNimbrelParserTest, ReportsEveryProblemOfTheFailureTable)
{
    // The result and the messages are listed separately because neither follows from the other: an
    // unknown language is logged and the text still parses, while a property without a name fails
    // with nothing logged.
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        std::vector<std::string> messages;
    };
    // In the row with differing pass counts, A gets computePass once and B gets it twice, hence "1
    // vs 2". The rows with two messages also fix their order: the unknown state is reported,
    // parsing goes on, and the missing source then makes the parse fail.
    const std::vector<Case> cases = {
        {"technique not an array or table", "technique = 5\n", false, {"Missing technique attribute."}},
        {"no technique", "properties = []\n", false, {"Missing technique attribute."}},
        {"a single pass table", "[technique.pass]\ncs.source = 'x'\n", false, {"Missing pass attribute."}},
        {"pass counts differ",
         "[[technique]]\ntag = 'A'\n" + std::string(computePass) + "[[technique]]\ntag = 'B'\ninheritStatesFrom = 'A'\n" +
             computePass + computePass,
         false,
         {"Mismatch pass counts in inheritance from A to B (1 vs 2)."}},
        {"inheritance on the first pass",
         "[[technique.pass]]\ninheritStatesFromPrevious = true\nvs.source = 'x'\nstates.CullMode = 'None'\n", true,
         {"Error with inheritance asked on a first technique pass (nothing to inherit from)."}},
        {"an option that is no integer", std::string(computePass) + "enableIfOptions.A = 1.5\nshaderOptions.B = 'x'\n",
         true,
         {"Error while parsing key A, not a valid integer.", "Error while parsing key B, not a valid integer."}},
        {"an unknown language", "[[technique.pass]]\ncs.source = 'x'\ncs.language = 'hlsl'\n", true,
         {"Unknown shading language: hlsl."}},
        {"no states for a graphics pass", "[[technique.pass]]\nvs.source = 'x'\n", false,
         {"Expected 'states' table not found in technique pass."}},
        {"no states for compute with another stage", "[[technique.pass]]\ncs.source = 'x'\nvs.source = 'x'\n", false,
         {"Expected 'states' table not found in technique pass."}},
        {"an unknown state, then a missing source",
         "[[technique.pass]]\nvs.ref = 'Missing'\nstates.RT8_BlendEnable = true\nstates.CullMode = 'None'\n", false,
         {"Unknown render state: RT8_BlendEnable.", "Shader source Missing not found."}},
        {"a state value of the wrong kind",
         "[[technique.pass]]\nvs.source = 'x'\nstates.DepthEnable = 1\nstates.CullMode = 'none'\n", true,
         {"Error while parsing key DepthEnable, not a valid boolean.", "Unexpected value for enum CullMode none."}},
        {"a property without a name, silently",
         std::string("[[properties]]\ntype = 'Float'\n[[properties]]\nname = 'p'\ntype = 'Nothing'\n") + computePass,
         false,
         {}},
        {"a semantic without a name, silently", std::string("[[semantics]]\nsemantic = 's'\n") + computePass, false, {}},
        {"a technique element that is no table", "technique = [1]\n", false, {}},
        {"an empty technique array", "technique = []\n", true, {}},
        {"an empty pass array", "[[technique]]\ntag = 'A'\npass = []\n", true, {}},
        {"a compute pass without states", computePass, true, {}},
        {"a stage without source or ref", "[[technique.pass]]\ncs.source = 'x'\nvs.language = 'slang'\n", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new description for each row, so nothing parsed by an earlier row can influence this
        // one.
        KRXNimbrelEffectDesc desc;
        EXPECT_EQ(parse(desc, c.text), c.parses);
        // Compares the whole list, so an extra message fails the row just as a missing one does.
        // The rows with an empty list demand silence.
        EXPECT_EQ(messages(), c.messages);
        // Problems that do not stop the parse are logged at error level too, so the level does not
        // tell whether the description can be used.
        for (const auto& message : sink.messages) {
            EXPECT_EQ(message.level, KRX_LOG_ERROR);
            EXPECT_EQ(message.category, "KRXNimbrelEffectDescLoader");
        }
    }
}

TEST_F(KrxNimbrelParserTest, ASyntaxErrorGivesTheLibrarysTextWithItsPositionAndNothingElse)
{
    KRXNimbrelEffectDesc desc;
    EXPECT_FALSE(parse(desc, "[[technique.pass]]\nstates.CullMode = 'None\n"));
    ASSERT_EQ(sink.messages.size(), 1u);
    const std::string& text = sink.messages[0].text;
    // rfind with position 0 can match only at the start, so this tests for a prefix. The wording
    // after it belongs to the library and is left open, apart from the line number.
    EXPECT_EQ(text.rfind("Error parsing toml:\n", 0), 0u);
    EXPECT_NE(text.find(" (line 2, column "), std::string::npos) << text;
    // A text that is not valid TOML leaves no half-filled techniques behind.
    EXPECT_TRUE(desc.techniques.empty());

    // A long error text is cut to the 1023 bytes of the library's buffer.
    const std::string longKey(3000, 'k');
    // A key of 3000 characters with no value after the equals sign is refused, and the key is long
    // enough to overrun the buffer if the error quotes it.
    EXPECT_FALSE(parse(desc, longKey + " = \n"));
    ASSERT_EQ(sink.messages.size(), 1u);
    // The prefix has 20 characters, so the message may have 1043 at most. Only the upper bound is
    // checked, because the length of the library's own text is not fixed here.
    EXPECT_LE(sink.messages[0].text.size(), std::string("Error parsing toml:\n").size() + 1023);
}

TEST_F(KrxNimbrelParserTest, ACharacterOutsideStringsAndCommentsIsRefusedBeforeTheLibrary)
{
    // Code points from U+00A1 at a key's place drove toml++ 3.3 into an unreachable point.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"x = 1\n\u00a1 = 2", "test.toml: line 2, column 1: U+00A1 may stand only in a string or a comment"},
        {"k = \"a\\\"\" \u0499 = 1", "test.toml: line 1, column 11: U+0499 may stand only in a string or a comment"},
        {"s = \"\"\"\u00e9\n\"\"\"\"\n\u0401 = 1", "test.toml: line 3, column 1: U+0401 may stand only in a string or a comment"},
        {"k = 1 \xff", "test.toml: line 1, column 7: U+00FF may stand only in a string or a comment"},
        // A quote where no string may begin starts none; an escape or a line-ending backslash
        // before such a character makes the library test it as whitespace too.
        {"k = 0\"\u02bd\"", "test.toml: line 1, column 7: U+02BD may stand only in a string or a comment"},
        {"k = \"a\\\u00e9\"", "test.toml: line 1, column 8: U+00E9 may stand only in a string or a comment"},
        {"s = \"\"\"a\\\n  \u00e9\"\"\"", "test.toml: line 2, column 3: U+00E9 may stand only in a string or a comment"},
        // Strings of every kind (quoted and dotted keys, arrays and inline tables too) and
        // comments hold any character: the library decides.
        {"a = \"\u00a1\" # \u00a1\nb = '\u00a1'\nc = \"\"\"\n\u00a1 \\\"\"\" \u00a1\"\"\"\nd = '''\u00a1'''\n\"\u00a1\" = 1\n"
         "e.\"\u00a1\" = [\"\u00a1\",\n  '\u00a1']\nf = {g = \"\u00a1\"}",
         "Missing technique attribute."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        KRXNimbrelEffectDesc desc;
        // The last row fails as well, but with the message about the technique: its text got
        // through the character check and the library, and was refused only for what it lacks.
        EXPECT_FALSE(parse(desc, c.text));
        // The refusal has to be the sole message. A second one would mean that parsing went on
        // after the character was found.
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, c.message);
    }
}

TEST_F(KrxNimbrelParserTest, EntriesKeepTheirDocumentOrder)
{
    KRXNimbrelEffectDesc desc;
    ASSERT_TRUE(parse(desc, "[[technique.pass]]\n"
                            "ps.source = 'p'\n"
                            "vs.source = 'v'\n"
                            "enableIfOptions.ZETA = 2\n"
                            "enableIfOptions.ALPHA = 1\n"
                            "states.DepthWriteEnable = true\n"
                            "states.CullMode = 'Back'\n"
                            "states.BlendConstantR = 1\n"
                            "states.TopologyPatchSize = 4294967297\n"));
    // The text writes its pass straight under technique without a [[technique]] header, and this
    // still yields one technique. Having no tag, it gets the empty name and the hash 0 instead of
    // a hash of the empty string.
    ASSERT_EQ(desc.techniques.size(), 1u);
    EXPECT_EQ(desc.techniques[0].tag, "");
    EXPECT_EQ(desc.techniques[0].tagHash, 0u);
    const KRXNimbrelPassDesc& pass = desc.techniques[0].passes.at(0);
    // The states are written as DepthWriteEnable, CullMode, BlendConstantR and TopologyPatchSize,
    // whose uids are 12, 4, 34 and 1. Sorting by uid or by name would give another list.
    EXPECT_EQ(uidsOf(pass), (std::vector<uint32_t>{12, 4, 34, 1}));
    // State values are kept as 32 raw bits. 0x3F800000 is the IEEE 754 pattern of 1.0f, so the
    // integer in the text was converted to a float because of the state it belongs to.
    EXPECT_EQ(pass.states[2].value, 0x3F800000u); // an integer read as the float 1
    // 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(pass.states[3].value, 1u);          // the low 32 bits
    ASSERT_EQ(pass.enableIfOptions.size(), 2u);
    // ZETA is written first and must stay first, although walking the keys alphabetically would
    // begin with ALPHA.
    EXPECT_EQ(pass.enableIfOptions[0].name, "ZETA");
    EXPECT_EQ(pass.enableIfOptions[1].name, "ALPHA");
    // Stages come in stage order, whatever the document's.
    ASSERT_EQ(pass.stages.size(), 2u);
    EXPECT_EQ(pass.stages[0].stage, KRXNimbrelShaderStage_VS);
    EXPECT_EQ(pass.stages[1].stage, KRXNimbrelShaderStage_PS);
    // The mask joins the stage bits: 1 for the vertex stage and 16 for the pixel stage.
    EXPECT_EQ(pass.stageMask, 17u);
    // No entry point is written in the text, so this is the default.
    EXPECT_EQ(pass.stages[0].entryPoint, "main");
}

TEST_F(KrxNimbrelParserTest, StatesInheritReplicateAndOverrideInPlace)
{
    KRXNimbrelEffectDesc desc;
    // Four techniques share one text because each rule depends on what stands before it: "Front"
    // replicates and then inherits from its previous pass, "Back" inherits from a technique
    // already parsed, and "Later" names one that follows it.
    ASSERT_TRUE(parse(desc, "Shared = 'void main() {}'\n"
                            "[[technique]]\ntag = 'Front'\n"
                            "[[technique.pass]]\nvs.ref = 'Shared'\nreplicateRenderTargetStates = true\n"
                            "states.RT1_WriteMask = 3\nstates.RT0_BlendEnable = true\nstates.RT0_WriteMask = 15\n"
                            "[[technique.pass]]\nps.ref = 'Shared'\ninheritStatesFromPrevious = true\n"
                            "states.RT0_WriteMask = 1\n"
                            "[[technique]]\ntag = 'Back'\ninheritStatesFrom = 'Front'\n"
                            "[[technique.pass]]\nvs.source = 'x'\nstates.CullMode = 'Front'\n"
                            "[[technique.pass]]\nvs.source = 'x'\nstates.CullMode = 'Front'\n"
                            "[[technique]]\ntag = 'Later'\ninheritStatesFrom = 'Last'\n"
                            "[[technique.pass]]\ncs.source = 'x'\n"
                            "[[technique]]\ntag = 'Last'\n"
                            "[[technique.pass]]\nvs.source = 'x'\nstates.CullMode = 'Back'\n"));
    // Checked before the contents, since inheriting from a technique not yet parsed must stay
    // silent too.
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(desc.techniques.size(), 4u);
    EXPECT_EQ(desc.techniques[0].tagHash, hash("Front"));
    const KRXNimbrelPassDesc& first = desc.techniques[0].passes[0];
    // The explicit entries, then RT0's two states for targets 1 to 7; RT1_WriteMask twice.
    std::vector<uint32_t> expected = {53, 38, 45};
    // Each target's states lie 8 uids after those of the target before. RT0's 38 and 45 give 46
    // and 53 for target 1, and 94 and 101 for target 7. With the three explicit entries that makes
    // 17, and 53 is among them twice because replication appends without looking for an entry
    // already there.
    for (uint32_t target = 1; target < 8; ++target) {
        expected.push_back(38 + 8 * target);
        expected.push_back(45 + 8 * target);
    }
    EXPECT_EQ(uidsOf(first), expected);
    // The last entry is uid 101, the write mask of target 7, which carries the 15 written for RT0.
    EXPECT_EQ(first.states.back().value, 15u);
    // The second pass starts from the first's finished states and changes one in place.
    const KRXNimbrelPassDesc& second = desc.techniques[0].passes[1];
    EXPECT_EQ(uidsOf(second), expected);
    // Index 2 is RT0_WriteMask, uid 45. The value went from 15 to 1 while the uid list stayed the
    // same, so an inherited state is overwritten where it stands and not appended.
    EXPECT_EQ(second.states[2].value, 1u);
    // Pass i of "Back" starts from pass i of "Front", then adds its own key.
    for (size_t i = 0; i < 2; ++i) {
        // Uid 4 is CullMode, which neither pass of "Front" sets. There is no inherited entry to
        // overwrite, so it lands at the end.
        std::vector<uint32_t> inherited = uidsOf(desc.techniques[0].passes[i]);
        inherited.push_back(4);
        EXPECT_EQ(uidsOf(desc.techniques[1].passes[i]), inherited);
    }
    // A technique later in the document is not parsed yet: nothing inherited, no message.
    EXPECT_TRUE(desc.techniques[2].passes[0].states.empty());
    // Two stages referring to one source share one entry holding its text.
    ASSERT_EQ(desc.shaderSources.size(), 1u);
    // The stages written with an inline source add no entry to this map, although several passes
    // here have one.
    EXPECT_EQ(desc.shaderSources.at("Shared"), "void main() {}");
}

TEST_F(KrxNimbrelParserTest, PropertiesGetAutomaticSemanticsUnlessTheirNameIsBound)
{
    KRXNimbrelEffectDesc desc;
    // 'color' appears twice with different types, 'bound' has a semantic of its own, and 'unused'
    // is a semantic that has a name but no value.
    ASSERT_TRUE(parse(desc, "[[properties]]\nname = 'color'\ntype = 'Vec4f'\n"
                            "[[properties]]\nname = 'map'\ntype = 'Texture'\n"
                            "[[properties]]\nname = 'color'\ntype = 'Float'\n"
                            "[[properties]]\nname = 'bound'\ntype = 'Buffer'\n"
                            "[[properties]]\nname = 'samp'\ntype = 'Sampler'\n"
                            "[[semantics]]\nname = 'bound'\nsemantic = 'Explicit'\n"
                            "[[semantics]]\nname = 'unused'\n" +
                                std::string(computePass)));
    // The second 'color' is kept as a property of its own. Duplicates are dropped from the
    // automatic semantics, not from this list.
    ASSERT_EQ(desc.properties.size(), 5u);
    EXPECT_EQ(desc.properties[1].type, KRXNimbrelParameter_Texture);
    // Explicit semantics come first, then the automatic ones in the order of the properties.
    // 'color' gets one entry for its two properties, 'bound' gets no automatic one, and 'unused'
    // leaves neither an entry nor an error. The type picks the automatic name: Vec4f becomes a
    // constant, Texture a texture and Sampler a sampler.
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {
        {hash("bound"), hash("Explicit")},
        {hash("color"), hash("auto_MaterialConstant")},
        {hash("map"), hash("auto_MaterialTexture")},
        {hash("samp"), hash("auto_MaterialSampler")},
    };
    std::vector<std::pair<uint64_t, uint64_t>> semantics;
    for (const KRXNimbrelSemanticDesc& entry : desc.semantics)
        semantics.emplace_back(entry.nameHash, entry.semanticHash);
    EXPECT_EQ(semantics, expected);
    EXPECT_EQ(wellKnownNameHash(services().hasher, KRXNimbrelWellKnown_Opaque), hash("Opaque"));
}

// The built-in table.

TEST_F(KrxNimbrelParserTest, BuiltinTextsAreFoundByTheirExactNameWithTheNulCounted)
{
    const std::string_view* clear = findBuiltinEffectDesc("clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->back(), '\0');
    // Building a string from data() stops at the first NUL. The sizes agree only if that NUL is
    // the view's last byte, so none can stand inside the text.
    EXPECT_EQ(clear->size(), std::string(clear->data()).size() + 1);
    // A different case, an added file extension, a shortened name and the empty name must all
    // miss: there is no folding and no prefix search.
    for (const char* name : {"Clear", "clear.toml", "clea", ""})
        EXPECT_EQ(findBuiltinEffectDesc(name), nullptr) << name;
}

TEST_F(KrxNimbrelParserTest, EveryBuiltinTextParses)
{
    const std::vector<std::string_view> names = builtinEffectNames();
    ASSERT_EQ(names.size(), 35u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (std::string_view name : names) {
        SCOPED_TRACE(name);
        KRXNimbrelEffectDesc desc;
        // Calls the parser directly and not through parse(), since the built-in view already
        // counts its NUL. The sink is therefore not cleared between names, and the check after the
        // loop covers all 35 texts.
        EXPECT_TRUE(parseEffectDesc(desc, *findBuiltinEffectDesc(name), name));
        EXPECT_FALSE(desc.techniques.empty());
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KrxNimbrelParserTest, BuiltinMaterialsHaveTheirTechniquesAndBlendStates)
{
    const auto parsed = [&](const char* name) {
        KRXNimbrelEffectDesc desc;
        EXPECT_TRUE(parseEffectDesc(desc, *findBuiltinEffectDesc(name), name));
        return desc;
    };
    // The reference points into the description passed in, so that description has to be a named
    // object that outlives its use.
    const auto technique = [&](const KRXNimbrelEffectDesc& desc, const char* tag) -> const KRXNimbrelTechniqueDesc& {
        const auto found = std::find_if(desc.techniques.begin(), desc.techniques.end(),
                                        [&](const KRXNimbrelTechniqueDesc& t) { return t.tag == tag; });
        EXPECT_NE(found, desc.techniques.end()) << tag;
        return *found;
    };
    // Values are 32-bit unsigned, so the wider signed result leaves -1 free to mean that the pass
    // does not set the state at all, which differs from setting it to 0. If a uid occurs twice,
    // the first entry answers.
    const auto value = [](const KRXNimbrelPassDesc& pass, uint32_t uid) -> int64_t {
        for (const KRXNimbrelStateValue& state : pass.states)
            if (state.uid == uid)
                return state.value;
        return -1; // absent
    };
    for (const auto& [name, count] : {std::pair{"oqm", 13u}, std::pair{"materialx", 9u}}) {
        SCOPED_TRACE(name);
        const KRXNimbrelEffectDesc desc = parsed(name);
        ASSERT_EQ(desc.techniques.size(), count);
        for (const KRXNimbrelTechniqueDesc& t : desc.techniques)
            EXPECT_EQ(t.passes.size(), 2u) << t.tag;
        // "TransparentBack" takes "TransparentFront"'s states with the front faces culled.
        const KRXNimbrelTechniqueDesc& front = technique(desc, "TransparentFront");
        const KRXNimbrelTechniqueDesc& back = technique(desc, "TransparentBack");
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(value(front.passes[i], 4), 2); // Back
            EXPECT_EQ(value(back.passes[i], 4), 1);  // Front
            // Equal sizes show that CullMode was replaced in place. Had "TransparentBack" appended
            // its own entry, it would have one more.
            EXPECT_EQ(back.passes[i].states.size(), front.passes[i].states.size());
        }
        // Replicated on the first pass, inherited by the second: Over on every target.
        for (uint32_t target = 0; target < 8; ++target) {
            // The second pass is the one to look at, since its values for targets 1 to 7 have been
            // through both replication and inheritance. For target 7 the uids are 95, 96 and 94.
            EXPECT_EQ(value(front.passes[1], 39 + 8 * target), 1);  // One
            EXPECT_EQ(value(front.passes[1], 40 + 8 * target), 5);  // InvSrcAlpha
            EXPECT_EQ(value(front.passes[1], 38 + 8 * target), -1); // blending left to the engine
        }
        EXPECT_EQ(value(front.passes[1], 0), 10); // PatchList
    }
    const KRXNimbrelEffectDesc splat = parsed("gaussian_splat");
    const KRXNimbrelPassDesc& pass = technique(splat, "TransparentFront").passes.at(0);
    // Uids 38, 46, 54 and 62 are the blend enables of targets 0 to 3: on, explicitly off, on, and
    // not set. Uids 63 and 47 are the first blend factor of targets 3 and 1, so a factor may be
    // present without its enable and an enable without its factor.
    EXPECT_EQ(value(pass, 38), 1);
    EXPECT_EQ(value(pass, 46), 0);
    EXPECT_EQ(value(pass, 54), 1);
    EXPECT_EQ(value(pass, 62), -1);
    EXPECT_EQ(value(pass, 63), 1); // RT3 factors without enabling
    EXPECT_EQ(value(pass, 47), -1);
    // A source used through ref is stored under the name it was referred to by.
    EXPECT_EQ(splat.shaderSources.count("PostProcessVS"), 1u);
}

TEST_F(KrxNimbrelParserTest, OptionTestsTreatAbsentOptionsAsZeroOrAsMismatch)
{
    // The config table is shared by the whole process. It is emptied here, so options set
    // elsewhere cannot matter, and again at the end, so this test's option does not reach others.
    Zelk::KRX::bindShaderConfigs(services().hasher);
    Zelk::KRX::resetShaderConfigs();
    const IKRXShaderConfig* configs = &Zelk::KRX::shaderConfigTable();
    // Setting an option on config 0 gives the id of a config that holds A = 1 and no B. Config 0
    // itself has neither.
    const uint32_t onlyA = configs->setOption(0, "NIMBREL_TEST_A", 1);
    const std::vector<KRXNimbrelShaderOption> both = {{"NIMBREL_TEST_A", 1}, {"NIMBREL_TEST_B", 0}};
    const std::vector<KRXNimbrelShaderOption> wrong = {{"NIMBREL_TEST_A", 2}};
    // B is asked to be 0 and is absent from the config. The plain test reads absent as 0 and
    // accepts it; the strict one demands that the option be present.
    EXPECT_TRUE(matchShaderOptions(configs, both, onlyA));
    EXPECT_FALSE(matchShaderOptionsStrict(configs, both, onlyA));
    // The span covers the first element alone, A = 1, which the config does hold, so the strict
    // test passes as well.
    EXPECT_TRUE(matchShaderOptionsStrict(configs, {both.data(), 1}, onlyA));
    EXPECT_FALSE(matchShaderOptions(configs, wrong, onlyA));
    // An empty list asks for nothing and therefore matches every config, even in the strict test.
    for (uint32_t config : {0u, onlyA}) {
        EXPECT_TRUE(matchShaderOptions(configs, {}, config));
        EXPECT_TRUE(matchShaderOptionsStrict(configs, {}, config));
    }
    Zelk::KRX::resetShaderConfigs();
}

} // namespace
