#include "control/mdl/checks/MDLGraphEvaluationCheck.h"

#include "tests/control/mdl/MDLControlTestSupport.h"
#include "tests/support/TestPaths.h"

#include <vector>

using namespace Dyx::MDLDataControl;

namespace MDLControlTest {

namespace {

// The packages of tests/data/mdl_export over their user module.
class EvaluationCheckTest : public MDLControlFixture
{
protected:
    std::string mdlRoot() const override { return VornikTest::dataDir() + "/mdl_export/mdl"; }
    bool loadExport(const QString& name) { return load(QStringLiteral("../mdl_export/") + name); }
};

struct Case
{
    const char* graph;
    const char* failure; // empty: the graph can be evaluated
};

TEST_F(EvaluationCheckTest, FirstNodeThatCannotBeEvaluatedGivesTheLine)
{
    ASSERT_TRUE(loadExport("failures.qlm"));
    const std::vector<Case> cases = {
        {"texture_constant",
         "MDL Graph 'texture_constant': node 1 refers to the texture './maps/albedo.png', which does not resolve"},
        {"texture_call",
         "MDL Graph 'texture_call': node 1 refers to the texture './maps/albedo.png', which does not resolve"},
        {"texture_operand",
         "MDL Graph 'texture_operand': node 1 refers to the texture './maps/rough.png', which does not resolve"},
        {"link_cycle", "MDL Graph 'link_cycle': node 1 closes a cycle"},
        // Its module is loaded: the line says the module has no such definition.
        {"unknown_definition", "MDL Graph 'unknown_definition': node 1 (ghost) uses the MDL definition "
                               "'mdl::studio::no_such_function(color)': the module 'mdl::studio' has no definition "
                               "'no_such_function'"},
        {"empty_node", "MDL Graph 'empty_node': node 1 cannot be evaluated"},
        {"hollow_instance", "MDL Graph 'hollow_instance': node 1 cannot be evaluated"},
        // The walk enters pong through ping's instance; pong's instance leads back.
        {"ping", "MDL Graph 'loop/pong': node 1 closes a cycle"},
        // A QLM-graph instance is controlled: whether its graph renders shows once evaluated.
        {"qlm_instance", ""},
        {"empty_texture_operand", ""},
        {"unconnected_extras", ""},
        {"constant_root", ""},
        {"no_root", ""},
    };
    for (const Case& c : cases) {
        MDLGraphController* graph = mdlController(c.graph);
        ASSERT_NE(graph, nullptr) << c.graph;
        EXPECT_EQ(findEvaluationFailure(graph).value_or(QString()).toStdString(), c.failure) << c.graph; // "" for none
    }
    EXPECT_EQ(findEvaluationFailure(nullptr), std::nullopt);
}

TEST_F(EvaluationCheckTest, SoundGraphsPassWhateverTheirNodeKinds)
{
    ASSERT_TRUE(loadExport("materials.qlm"));
    for (const char* name : {"plastic_basic", "shared_weight", "constructed", "coloured_matte", "instanced", "glossy",
                             "my plastic", "wood-grain", "3coat", "no_root"}) {
        MDLGraphController* graph = mdlController(name);
        ASSERT_NE(graph, nullptr) << name;
        EXPECT_EQ(findEvaluationFailure(graph), std::nullopt) << name;
    }
}

TEST_F(EvaluationCheckTest, DanglingLinksAreNotRefused)
{
    // "dangling": links from a node that does not exist and into an input that does not.
    ASSERT_TRUE(load(QStringLiteral("broken_links.qlm")));
    MDLGraphController* graph = mdlController("dangling");
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(findEvaluationFailure(graph), std::nullopt);
}

} // namespace
} // namespace MDLControlTest
