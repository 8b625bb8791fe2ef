// The render-state vocabulary: keys to uids, and the four readers on TOML values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <toml++/toml.h>

#include "tests/krx/KrxModules.h"
#include "krx/nimbrel/NimbrelParameterTypes.h"
#include "krx/nimbrel/NimbrelRenderStates.h"

namespace {

using namespace KRXNimbrelRenderStates;

// Goes from uid to key and back to the row, so a row whose position and stored uid disagree is
// reported together with its key.
TEST(KrxNimbrelRenderStates, KeysAndUidsFormOneTable)
{
    // Holds views, not copies, so the key text has to outlive the loop. Two uids sharing one key
    // would make the set smaller than the number of rows walked.
    std::set<std::string_view> keys;
    for (uint32_t uid = 0; uid < KRXNimbrelRenderState_LineWidth; ++uid) {
        const std::string_view key = renderStateKey(uid);
        SCOPED_TRACE(key);
        ASSERT_FALSE(key.empty());
        keys.insert(key);
        const KRXNimbrelRenderStateInfo* info = findRenderState(key);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->uid, uid);
        EXPECT_NE(info->reader, nullptr);
        // Value names and the Enum kind go together in both directions: an Enum row without names
        // fails, and so does a number or boolean row that has some.
        EXPECT_EQ(info->valueNames.empty(), info->kind != KRXNimbrelStateKind::Enum);
    }
    // Uids 0 to 118 make 119 keys; the last is SpecializationConstant15 at 103 + 15.
    EXPECT_EQ(keys.size(), 119u);
    EXPECT_TRUE(renderStateKey(KRXNimbrelRenderState_LineWidth).empty());
    // LineWidth has a row but neither a key nor a reader, so it cannot be set by name. Count lies
    // past the table and gives no row.
    EXPECT_EQ(renderStateInfo(KRXNimbrelRenderState_LineWidth)->reader, nullptr);
    EXPECT_EQ(renderStateInfo(KRXNimbrelRenderState_Count), nullptr);

    // The render-target states repeat in blocks of eight from uid 38: RT3_DstAlphaBlendFactor is
    // 38 + 3 * 8 + 5 = 67, and RT7_WriteMask is 38 + 7 * 8 + 7 = 101. A state inserted in the
    // middle shifts the later anchors.
    const std::pair<const char*, uint32_t> anchors[] = {
        {"PrimitiveTopology", 0},   {"BlendConstantA", 37},      {"RT0_BlendEnable", 38},
        {"RT0_WriteMask", 45},      {"RT1_BlendEnable", 46},     {"RT3_DstAlphaBlendFactor", 67},
        {"RT7_WriteMask", 101},     {"RaytracingRecursionDepth", 102}, {"SpecializationConstant0", 103},
        {"SpecializationConstant15", 118}};
    for (const auto& [key, uid] : anchors) {
        SCOPED_TRACE(key);
        ASSERT_NE(findRenderState(key), nullptr);
        EXPECT_EQ(findRenderState(key)->uid, uid);
    }
    // Near misses: one target or constant too many, the wrong letter case, and a state that has a
    // uid but no key.
    for (const char* unknown : {"RT8_BlendEnable", "cullmode", "LineWidth", "SpecializationConstant16", ""})
        EXPECT_EQ(findRenderState(unknown), nullptr) << unknown;
}

class KrxNimbrelStateReaderTest : public KrxServicesTest {};

TEST_F(KrxNimbrelStateReaderTest, ReadersStoreValuesOrReportOneError)
{
    // The values mix right and wrong types on purpose. An integer is refused for a boolean key,
    // but it is accepted for a float key.
    const toml::table states = toml::parse(R"(
        CullMode = "none"
        DepthEnable = 1
        DepthWriteEnable = false
        DepthBias = 0.5
        DepthBiasClamp = 2
        StencilWriteMask = 255
        StencilReference = 1.5
        SpecializationConstant3 = -1
        LogicOperator = "Noop"
        FillMode = 3
        RT3_DstAlphaBlendFactor = "InvSrc1Alpha"
        RT0_ColorBlendOperator = "ReverseSubtract"
        Back_CompareOp = "GreaterOrEqual"
    )");
    struct Case {
        const char* key;
        int32_t result;
        uint32_t value;
        std::string message;
    };
    // Stored values are 32-bit patterns: 0.5 becomes 0x3F000000, which is 1056964608, and -1
    // becomes 4294967295. Where the result is -3, the value column is not compared.
    const Case cases[] = {
        {"CullMode", -3, 0, "Unexpected value for enum CullMode none."},
        {"DepthEnable", -3, 0, "Error while parsing key DepthEnable, not a valid boolean."},
        {"DepthWriteEnable", 0, 0, ""},
        {"DepthBias", 0, 1056964608u, ""},
        {"DepthBiasClamp", 0, 0x40000000u, ""}, // an integer is a number too
        {"StencilWriteMask", 0, 255, ""},
        {"StencilReference", -3, 0, "Error while parsing key StencilReference, not a valid integer."},
        {"SpecializationConstant3", 0, 4294967295u, ""},
        {"LogicOperator", -3, 0, "Unexpected value for enum LogicOperator Noop."},
        {"FillMode", -3, 0, "Error while parsing key FillMode, not a valid string."},
        {"RT3_DstAlphaBlendFactor", 0, 18, ""},
        {"RT0_ColorBlendOperator", 0, 2, ""},
        {"Back_CompareOp", 0, 6, ""},
        {"BlendConstantR", -3, 0, "Error while parsing key BlendConstantR, not a valid float."}, // absent
    };
    KrxRecordingSink sink;
    logger->addSink(&sink.sink);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sink.messages.clear();
        const KRXNimbrelRenderStateInfo* info = findRenderState(c.key);
        ASSERT_NE(info, nullptr);
        // Starts from a uid that is not the expected one, because the reader must store the uid
        // even when it then fails on the value.
        KRXNimbrelStateValue setting{999, 0};
        EXPECT_EQ(info->reader(&setting, states, c.key, info->uid, info->valueNames, logger), c.result);
        EXPECT_EQ(setting.uid, info->uid);
        if (c.result == 0) {
            EXPECT_EQ(setting.value, c.value);
            EXPECT_TRUE(sink.messages.empty());
        } else {
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].level, 1u);
            EXPECT_EQ(sink.messages[0].category, "KRXNimbrelEffectDescLoader");
            EXPECT_EQ(sink.messages[0].text, c.message);
        }
    }
    logger->removeSink(&sink.sink);
}

} // namespace

namespace {

TEST(KrxNimbrelParameterTypes, NamesGiveTheirTypes)
{
    using KRXNimbrelParameterTypes::findParameterType;
    const std::pair<const char*, int32_t> types[] = {{"UInt", 0},  {"Float", 1},  {"Vec2f", 2},   {"Vec3f", 3},
                                                     {"Vec4f", 4}, {"Buffer", 5}, {"Texture", 6}, {"Sampler", 7}};
    for (const auto& [name, type] : types) {
        ASSERT_TRUE(findParameterType(name).has_value()) << name;
        EXPECT_EQ(*findParameterType(name), type) << name;
    }
    // Names match exactly: a different case, a trailing blank or an added suffix finds nothing.
    for (const char* unknown : {"uint", "Vec4", "Float ", "", "Texture2D"})
        EXPECT_FALSE(findParameterType(unknown).has_value()) << unknown;
}

} // namespace
