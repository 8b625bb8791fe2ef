/*
 * Feeds malformed MDL content to the controllers and pins what they make of it. One test loads
 * packages with damaged graphs and asks for the node, input and root controllers of the listed
 * ones, where getting through without a crash is the main result. The other runs once per table
 * row: it writes a one-node package holding the row's type and value text, loads it and compares
 * what findReadFailure returns. Both load controls.qlm first and find their graphs by identifier
 * through the shared fixture.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/checks/DownstreamInputs.h"
#include "control/mdl/checks/MDLGraphReadCheck.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"

#include <QFile>

using namespace Dyx::MDLDataControl;

namespace MDLControlTest {
namespace {

using HostileContentTest = MDLControlFixture;

// Every MDL graph of the fixture packages gets its controller: dangling links and inputs,
// duplicate uids, cycles of links, unknown definitions and types build without a crash, and
// every node kind, instances of QLM graphs included, gets its controller.
TEST_F(HostileContentTest, ControllersAreBuiltOverDamagedGraphs)
{
    ASSERT_TRUE(loadControls());
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    ASSERT_TRUE(load(QStringLiteral("broken_links.qlm")));
    for (const char* identifier :
         {"constants", "overloads", "dots", "selectors", "all_kinds", "base_layer", "dangling", "odd_nodes"}) {
        SCOPED_TRACE(identifier);
        MDLGraphController* controller = mdlController(identifier);
        ASSERT_TRUE(controller);
        // A controller of another class would reach getDownstreamInputs as null, since the cast
        // gives null for it.
        for (Zelk::QLMDataControl::NodeController* node : controller->getNodeControllers())
            getDownstreamInputs(dynamic_cast<MDLGraphNodeController*>(node));
        // The results are dropped on purpose: these calls only have to return on damaged graphs.
        controller->getInputNodeControllers();
        controller->getRootNodeController();
    }
    MDLGraphController* kinds = mdlController("all_kinds");
    EXPECT_TRUE(kinds->getNodeController(7)) << "an MDL-graph instance";
    EXPECT_TRUE(dynamic_cast<MDLGraphNodeControllerQLMGraphInstance*>(kinds->getNodeController(6))) << "a QLM-graph instance";
    EXPECT_TRUE(kinds->getNodeController(4)) << "an instance fed by an MDL-graph instance";
    EXPECT_TRUE(kinds->getNodeController(8)) << "a dot";
    EXPECT_TRUE(kinds->getNodeController(5)) << "a selector fed by a QLM-graph instance";
}


// An array or a struct written as one value text is read group by group: a text that is no
// list of bracketed groups, or a group its type cannot read, is named, never taken as an
// empty or default value.
struct BracketTextCase
{
    // Written into the package after "mdl::", so "float[2]" becomes "mdl::float[2]".
    const char* type;
    const char* text;
    // True when findReadFailure must find nothing, false when it must name the operand.
    bool reads;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BracketTextCase; without it a failing row would be printed as raw bytes.
void PrintTo(const BracketTextCase& row, std::ostream* out)
{
    *out << row.type << " '" << row.text << "'";
}

class BracketTextTest : public MDLControlFixture, public ::testing::WithParamInterface<BracketTextCase>
{
};

TEST_P(BracketTextTest, IsReadGroupByGroup)
{
    const BracketTextCase& row = GetParam();
    // The row's texts go into the XML unescaped, so a row must not hold a double quote, an
    // ampersand or an opening angle bracket.
    QFile package(temp.filePath(QStringLiteral("bracket_text.qlm")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"bracket_text\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/>"
                      "<fileUID v=\"{bracket-text}\"/><versionUID v=\"1\"/><dependencies/><content><mdl_graph>"
                      "<identifier v=\"values\"/><uid v=\"1\"/><nodes><mdl_node><uid v=\"1\"/><mdl_node_implementation>"
                      "<mdl_node_implementation_constant><mdl_operands><mdloperandvalue><name v=\"v\"/>"
                      "<type v=\"mdl::%1\"/><value v=\"%2\"/></mdloperandvalue></mdl_operands>"
                      "</mdl_node_implementation_constant></mdl_node_implementation></mdl_node></nodes>"
                      "</mdl_graph></content></package>\n")
                      .arg(QLatin1String(row.type), QLatin1String(row.text))
                      .toUtf8());
    package.close();

    ASSERT_TRUE(loadControls());
    // The file is read back by name, so the close above has to come first: it flushes what was
    // written.
    ASSERT_TRUE(load(package.fileName(), QString()));
    const std::optional<QString> failure = findReadFailure(mdlController("values"));
    // The failure text is streamed only when the expectation fails, so failure is dereferenced
    // only while it holds a value. The other branch compares a prefix, which leaves the words
    // after "which is no value" free to vary.
    if (row.reads)
        EXPECT_FALSE(failure) << failure->toStdString();
    else
        EXPECT_TRUE(
            failure &&
            failure->startsWith(
                QStringLiteral(
                    "MDL Graph 'values': node 1 has the operand 'v' of type 'mdl::%1' holding '%2', which is no value")
                    .arg(QLatin1String(row.type), QLatin1String(row.text))))
            << failure.value_or(QString()).toStdString();
}

// An empty text is a valid float[] of no elements, while "[1]" is refused for float[2] because a
// group is missing. "[1] [2]" fails on the blank between its groups, and "[1][x]" on a group that
// is no float.
INSTANTIATE_TEST_SUITE_P(Rows, BracketTextTest,
                         ::testing::Values(BracketTextCase{"float[2]", "[1][2]", true},
                                           BracketTextCase{"float[]", "", true},
                                           BracketTextCase{"float[]", "[1][2][3]", true},
                                           BracketTextCase{"ctl::pair", "[0.5][1 0 0]", true},
                                           BracketTextCase{"float[]", "[1][2", false},
                                           BracketTextCase{"float[]", "garbage", false},
                                           BracketTextCase{"float[]", "[1] [2]", false},
                                           BracketTextCase{"float[2]", "[1]", false},
                                           BracketTextCase{"float[2]", "[1][x]", false},
                                           BracketTextCase{"ctl::pair", "[0.5]", false},
                                           BracketTextCase{"ctl::pair", "[0.5][red]", false}));

} // namespace
} // namespace MDLControlTest
