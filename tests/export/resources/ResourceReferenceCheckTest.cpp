/*
 * Compares the messages of findEvaluationFailure with the expected text for graphs whose resource
 * references resolve or fail to, and then evaluates several of the failing graphs anyway. The
 * check and the evaluation are separate: the second test never asks the check, and still expects a
 * material instance from node 99.
 */
#include "tests/export/resources/ResourceGraphsFixture.h"

#include "control/mdl/checks/MDLGraphEvaluationCheck.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"

using namespace EvaluationTest;

namespace ResourceGraphsTest {
namespace {

class ResourceReferenceCheck : public ResourceGraphsFixture
{
protected:
    void SetUp() override
    {
        ResourceGraphsFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(open(QStringLiteral("textured.qlm")));
        // Loaded on top of the first package, so graphs of both can be found by name within one
        // test.
        ASSERT_TRUE(open(QStringLiteral("broken.qlm")));
    }
};

TEST_F(ResourceReferenceCheck, EveryReferenceThatDoesNotResolveGivesOneLineNamingGraphNodeAndUrl)
{
    struct Case
    {
        const char* graph;
        const char* failure; // empty: the graph may be evaluated
    };
    // A message for a plain path names only that path, while one for a package URL adds the file
    // the resource stands for. With no such resource there is no file to name, as in
    // 'no_resource'. Where the reader knows a reason, it follows after a colon: 'lying_png'
    // declares 100000 pixels a side, more than the bound of 65536.
    const Case cases[] = {
        {"missing_file",
         "MDL Graph 'missing_file': node 1 refers to the texture 'maps/lost.png', which does not resolve"},
        {"missing_resource_file", "MDL Graph 'missing_resource_file': node 1 refers to the texture 'pkg:///lost' (the "
                                  "file 'maps/lost.png'), which does not resolve"},
        {"wrong_kind", "MDL Graph 'wrong_kind': node 1 refers to the texture 'pkg:///lamp' (the file 'maps/spot.ies'), "
                       "which does not resolve"},
        {"no_resource",
         "MDL Graph 'no_resource': node 99 refers to the light profile 'pkg:///nothing', which does not resolve"},
        {"truncated_png", "MDL Graph 'truncated_png': node 1 refers to the texture 'pkg:///truncated' (the file "
                          "'hostile/truncated.png'), which does not resolve: PNG chunk of 25 bytes beyond the "
                          "end of the file"},
        {"lying_png", "MDL Graph 'lying_png': node 99 refers to the texture 'pkg:///liar' (the file "
                      "'hostile/liar.png'), which does not resolve: the image size 100000x100000 is over the "
                      "bound of 65536 pixels a side"},
        {"damaged_ies", "MDL Graph 'damaged_ies': node 1 refers to the light profile 'pkg:///damaged_profile' (the "
                        "file 'hostile/damaged.ies'), which does not resolve"},
        {"damaged_mbsdf", "MDL Graph 'damaged_mbsdf': node 1 refers to the measured BSDF 'pkg:///damaged_measurement' "
                          "(the file 'hostile/damaged.mbsdf'), "
                          "which does not resolve"},
        {"linked_lost_name", "MDL Graph 'linked_lost_name': node 3 refers to the texture 'pkg:///lost' (the file "
                             "'maps/lost.png'), which does not resolve"},
        {"linked_name", ""}, // the name a string constant feeds through a dot node
        // Only the first tile of a UDIM set would be written.
        {"udim",
         "MDL Graph 'udim': node 1 refers to the texture 'pkg:///grid', a UDIM set of 2 tiles: writing its first "
         "tile alone would lose the others"},
        {"texture_constant", ""},
        {"texture_call", ""},
        {"texture_operand", ""},
        {"file_texture", ""},
        {"lit_constants", ""},
        {"lit_calls", ""},
        {"resourced", ""},
        {"empty_reference", ""}, // an empty reference is the parameter's default
    };
    for (const Case& c : cases) {
        MDLGraphController* graph = mdlController(c.graph);
        // Stops the test at an unknown graph name, so that the check is not handed a null graph.
        ASSERT_NE(graph, nullptr) << c.graph;
        // No failure becomes an empty string through value_or. The conversion to std::string makes
        // this a comparison of text; two const char pointers would be compared by address.
        EXPECT_EQ(findEvaluationFailure(graph).value_or(QString()).toStdString(), c.failure) << c.graph; // "" for none
    }
}

TEST_F(ResourceReferenceCheck, HostileFilesEvaluateWithoutTheResource)
{
    // Evaluated despite the check: the damaged resource is missing, nothing else happens.
    for (const char* name : {"truncated_png", "lying_png", "damaged_ies", "damaged_mbsdf", "missing_file", "wrong_kind"}) {
        // Goes straight to the root evaluator. These six graphs all have a failure message in the
        // table above, so a caller that obeyed the check would not get this far.
        const auto root = evaluator(mdlController(name), 99);
        ASSERT_TRUE(root) << name;
        wait(root);
        // Only the existence of the instance is required; what its parameters hold is left open.
        EXPECT_TRUE(root->getDefinitionInstance("output")) << name;
    }
}

} // namespace
} // namespace ResourceGraphsTest
