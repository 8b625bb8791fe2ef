// Shader options and interned configurations: ids, merges, removals, combinations, defines, reset.
#include <gtest/gtest.h>

#include <string>

#include "tests/krx/KrxModules.h"
#include "krx/shaders/ShaderConfig.h"

namespace {

class KrxShaderConfigTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        IKRXHasher* hasher = nullptr;
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        Zelk::KRX::bindShaderConfigs(hasher);
        Zelk::KRX::resetShaderConfigs();
    }
    void TearDown() override
    {
        Zelk::KRX::resetShaderConfigs();
        KrxServicesTest::TearDown();
    }
    int32_t value(uint32_t config, uint32_t option)
    {
        int32_t v = -12345;
        return configs.getOptionValue(config, option, &v) ? v : -12345;
    }
    const IKRXShaderConfig& configs = Zelk::KRX::shaderConfigTable();
};

TEST_F(KrxShaderConfigTest, OptionsAndConfigurationsAreInterned)
{
    EXPECT_EQ(configs.getOptionId("FOG"), 1u);
    EXPECT_EQ(configs.getOptionId("SHADOWS"), 2u);
    EXPECT_EQ(configs.getOptionId("FOG"), 1u);
    EXPECT_EQ(configs.getOptionId(""), 3u); // the empty name is a name of its own

    const KRXShaderOptionValue given[] = {{2, 5}, {1, 7}};
    const uint32_t n = configs.setOptions(0, 2, given);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(std::string(configs.getDefines(n)), "#define FOG 7\n#define SHADOWS 5\n");
    EXPECT_EQ(configs.setOptions(0, 2, given), n);

    const KRXShaderOptionValue nine{1, 9};
    const uint32_t m = configs.setOptions(n, 1, &nine);
    EXPECT_EQ(value(m, 1), 9);
    EXPECT_EQ(value(m, 2), 5);
    EXPECT_EQ(configs.setOption(n, "FOG", 9), m);
    EXPECT_EQ(std::string(configs.getDefines(configs.setOption(0, "FOG", -1))), "#define FOG -1\n");

    // Unchanged ids for empty requests, 0 stays 0 under removal.
    EXPECT_EQ(configs.setOptions(m, 0, given), m);
    EXPECT_EQ(configs.setOptions(0, 0, given), 0u);
    EXPECT_EQ(configs.removeOptions(0, 2, given), 0u);
    EXPECT_EQ(configs.removeOptions(m, 0, given), m);

    // Removing everything interns the empty array under an id of its own, shared afterwards.
    const uint32_t empty = configs.removeOptions(m, 2, given);
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(std::string(configs.getDefines(empty)), "");
    EXPECT_EQ(value(empty, 1), -12345);
    EXPECT_EQ(configs.removeOption(configs.setOption(0, "FOG", 3), "FOG"), empty);
    // Removing an option not present gives the same configuration; its name is interned.
    EXPECT_EQ(configs.removeOption(n, "NEW"), n);
    EXPECT_EQ(configs.getOptionId("NEW"), 4u);
    EXPECT_EQ(configs.removeOption(0, "NEWER"), 0u);
    EXPECT_EQ(configs.getOptionId("NEWER"), 5u);
}

TEST_F(KrxShaderConfigTest, EqualIdsInOneRequestKeepTheirOrder)
{
    configs.getOptionId("A");
    const KRXShaderOptionValue twice[] = {{1, 1}, {1, 2}};
    // On the empty configuration both pairs stay, in their given order.
    EXPECT_EQ(std::string(configs.getDefines(configs.setOptions(0, 2, twice))), "#define A 1\n#define A 2\n");
    // Merged into a configuration, the first given pair replaces the option, the second follows.
    const uint32_t base = configs.setOption(0, "A", 0);
    EXPECT_EQ(std::string(configs.getDefines(configs.setOptions(base, 2, twice))), "#define A 1\n#define A 2\n");
}

TEST_F(KrxShaderConfigTest, CombineLetsTheSecondWin)
{
    const uint32_t a = configs.setOption(configs.setOption(0, "X", 1), "Y", 2);
    const uint32_t b = configs.setOption(configs.setOption(0, "Y", 3), "Z", 4);
    EXPECT_EQ(configs.combine(0, a), a);
    EXPECT_EQ(configs.combine(a, 0), a);
    EXPECT_EQ(configs.combine(a, a), a);
    const uint32_t ab = configs.combine(a, b), ba = configs.combine(b, a);
    EXPECT_NE(ab, ba);
    EXPECT_EQ(std::string(configs.getDefines(ab)), "#define X 1\n#define Y 3\n#define Z 4\n");
    EXPECT_EQ(value(ba, configs.getOptionId("Y")), 2);
    EXPECT_EQ(configs.combine(a, b), ab);

    // A null value pointer only answers.
    EXPECT_EQ(configs.getOptionValue(a, configs.getOptionId("X"), nullptr), 1u);
    EXPECT_EQ(configs.getOptionValue(a, configs.getOptionId("Z"), nullptr), 0u);
    EXPECT_EQ(configs.getOptionValue(0, configs.getOptionId("X"), nullptr), 0u);
    EXPECT_EQ(std::string(configs.getDefines(0)), "");
}

TEST_F(KrxShaderConfigTest, ResetStartsTheIdsAgain)
{
    configs.setOption(configs.setOption(0, "X", 1), "Y", 2);
    Zelk::KRX::resetShaderConfigs();
    EXPECT_EQ(configs.getOptionId("Y"), 1u);
    EXPECT_EQ(configs.setOption(0, "Y", 2), 1u);
    EXPECT_EQ(std::string(configs.getDefines(1)), "#define Y 2\n");
}

} // namespace
