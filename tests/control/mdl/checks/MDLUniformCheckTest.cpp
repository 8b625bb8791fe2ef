/*
 * Pins which graphs findVaryingIntoUniform reports and the exact line it gives. Both tests load
 * one export package and hand pairs of graph identifier and expected line to expectLines, which
 * looks up the controller and compares.
 */
#include "control/mdl/checks/MDLUniformCheck.h"

#include "tests/control/mdl/MDLControlTestSupport.h"
#include "tests/support/TestPaths.h"

#include <utility>
#include <vector>

using namespace Dyx::MDLDataControl;

namespace MDLControlTest {

class UniformCheckTest : public MDLControlFixture
{
protected:
    // Read during the fixture's SetUp, so the runtime already searches this folder when a test
    // loads its package.
    std::string mdlRoot() const override { return VornikTest::dataDir() + "/mdl_export/mdl"; }
    bool loadExport(const QString& name) { return load(QStringLiteral("../mdl_export/") + name); }

    void expectLines(const std::vector<std::pair<const char*, const char*>>& cases)
    {
        for (const auto& [name, line] : cases) {
            MDLGraphController* graph = mdlController(name);
            // A fatal failure returns from this helper alone: the remaining pairs are skipped, but
            // the calling test runs on.
            ASSERT_NE(graph, nullptr) << name;
            EXPECT_EQ(findVaryingIntoUniform(graph).value_or(QString()).toStdString(), line) << name; // "" for none
        }
    }
};

TEST_F(UniformCheckTest, NamesTheNodeThatCarriesAVaryingValueIntoAUniformParameter)
{
    ASSERT_TRUE(loadExport("failures.qlm"));
    // The line names the node linked straight into the uniform parameter: the call blend in the
    // first row, the exposed parameter itself in the second.
    expectLines({
        // Through a call whose result follows its varying argument.
        {"varying_uniform", "MDL Graph 'varying_uniform': node 2 (blend) carries a varying value into the uniform "
                            "parameter 'roughness' of node 99 (mdl::studio::plastic)"},
        {"varying_uniform_direct", "MDL Graph 'varying_uniform_direct': node 1 (exposed parameter 'gloss') carries a "
                                   "varying value into the uniform parameter 'roughness' of node 99 (mdl::studio::plastic)"},
        {"df_parameter", ""},
        {"no_root", ""},
    });
    EXPECT_EQ(findVaryingIntoUniform(nullptr), std::nullopt);
}

// Uniform and unmodified exposed constants in uniform slots, varying ones in varying slots
// and through calls into varying slots.
TEST_F(UniformCheckTest, SoundGraphsGiveNoLine)
{
    ASSERT_TRUE(loadExport("materials.qlm"));
    expectLines({{"plastic_basic", ""}, {"shared_weight", ""}, {"constructed", ""}, {"coloured_matte", ""}, {"instanced", ""}});
}

} // namespace MDLControlTest
