// Function graphs of the front end: the node structures, loading of dynamic values and
// package functions, the variable rules and rewrites of loops, and the function cache.

#include "cooker/Errors.h"
#include "cooker/frontend/Frontend.h"
#include "cooker/frontend/FuncGraphLoader.h"
#include "core/log/Log.h"
#include "data/xml/XmlDataReader.h"
#include "package/nodes/functions/Functions.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "tests/cooker/OpenPackage.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

#include <QFile>

#include <boost/variant/get.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace Zelk;
using namespace Zelk::Cooker;
using namespace Zelk::Cooker::Detail;
namespace Content = Zelk::QLMData::Content;
namespace Desc = Zelk::QLMData::Desc;

// A package and the list that owns it (the data root of URL resolution).
using Fixtures::OpenPackage;

namespace {

// --- Package text ---------------------------------------------------------------------

QString conn(const char* input, unsigned int source)
{
    // The source uid is written as given, without a check that such a node exists. Tests use this
    // to build broken graphs, such as an input connected to the absent node 77.
    return QStringLiteral("<connection><identifier v=\"%1\"/><connRef v=\"%2\"/></connection>")
        .arg(QLatin1String(input))
        .arg(source);
}

// The value goes into the attribute unescaped, so it must not hold XML special characters. A
// leading percent sign marks a Get-Eval read for the loader, which takes off one sign: "%v" reads
// variable v, and "%%x" loads as "%x".
QString text(const QString& value)
{
    return QStringLiteral("<constantValueString v=\"%1\"/>").arg(value);
}

// Used as the iteration count of "while" nodes. It is written as a signed constant, but describe()
// finds it as an unsigned value after loading, so integer(5) shows as "#5".
QString integer(int value)
{
    return QStringLiteral("<constantValueInt32 v=\"%1\"/>").arg(value);
}

// A function node; datum is the XML of its one constant, connections of its inputs.
QString funcNode(unsigned int uid, const char* function, unsigned int type, const QString& connections = {},
    const QString& datum = {})
{
    // Optional parts are left out of the XML entirely rather than written empty. A node without a
    // datum therefore has no data at all, which differs from text("") where the data is present
    // and holds an empty name. Datum and connections are appended with + and do not pass through a
    // later arg(), which would take a percent sign followed by a digit for a placeholder.
    QString xml = QStringLiteral("<paramNode><uid v=\"%1\"/>").arg(uid);
    if (!connections.isEmpty())
        xml += "<connections>" + connections + "</connections>";
    xml += QStringLiteral("<function v=\"%1\"/><type v=\"%2\"/>").arg(QLatin1String(function)).arg(type);
    if (!datum.isEmpty())
        xml += "<funcDatas><funcData><name v=\"__constant__\"/><constantValue>" + datum
            + "</constantValue></funcData></funcDatas>";
    return xml + "</paramNode>";
}

// A package function; root 0 leaves the root reference out. inputs: float input names.
QString functionXml(const char* identifier, unsigned int root, const QString& nodes, const QStringList& inputs = {},
    unsigned int type = 256)
{
    // Counts on through the whole test run, so functions and their inputs get distinct uids from
    // 1001 upwards, also across packages. The values depend on which tests ran before, so
    // expectations must not name them. Node uids come from the caller instead.
    static unsigned int nextUid = 1000;
    QString xml = QStringLiteral("<function><identifier v=\"%1\"/><uid v=\"%2\"/><paraminputs>")
                      .arg(QLatin1String(identifier))
                      .arg(++nextUid);
    for (const QString& input : inputs)
        xml += QStringLiteral("<paraminput><identifier v=\"%1\"/><uid v=\"%2\"/><type v=\"256\"/>"
                              "<defaultWidget><name v=\"\"/><options/></defaultWidget></paraminput>")
                   .arg(input)
                   .arg(++nextUid);
    xml += QStringLiteral("</paraminputs><type v=\"%1\"/><paramValue><dynamicValue>").arg(type);
    if (root != 0)
        xml += QStringLiteral("<rootnode v=\"%1\"/>").arg(root);
    return xml + "<paramNodes>" + nodes + "</paramNodes></dynamicValue></paramValue></function>";
}


// Wraps the content in the smallest package text these tests need. Functions and graphs may be
// mixed in the content, and the caller must keep the returned package for as long as it uses
// references into it.
OpenPackage readFunctions(const QString& content)
{
    return Fixtures::readPackage(QStringLiteral("<package><identifier v=\"p\"/><formatVersion v=\"1.1.0.202501\"/>"
                                          "<fileUID v=\"{p}\"/><versionUID v=\"1\"/><dependencies/><content>")
        + content + QStringLiteral("</content></package>"));
}

// --- Reading loaded graphs ------------------------------------------------------------

// "uid kind [input<-source uid ...] data" of a node; a resolved source shows its uid, an
// unresolved one "?".
std::string describe(const FuncNodeStruct& node)
{
    // Only text and unsigned data are printed. A float constant leaves no trace in the line, so a
    // test that cares about its value must read node.data itself.
    std::string out = std::to_string(node.uid) + ' ' + (node.function ? node.function->identifier : "?");
    for (const FuncConnection& input : node.inputs)
        out += ' ' + std::string(input.identifier) + "<-"
            + (input.source ? std::to_string(input.source->uid) : std::string("?"));
    if (node.data) {
        if (const auto* name = boost::get<std::string>(&node.data->value))
            out += " '" + *name + "'";
        else if (const auto* number = boost::get<unsigned int>(&node.data->value))
            out += " #" + std::to_string(*number);
    }
    return out;
}

// Keeps the storage order of the nodes, so a comparison with an expected list also pins where a
// rewrite puts its generated nodes.
std::vector<std::string> describe(const FuncGraphStruct& graph)
{
    std::vector<std::string> out;
    for (const FuncNodeStruct& node : graph.nodes)
        out.push_back(describe(node));
    return out;
}

} // namespace

// Holds one loader with its error list and function cache, plus a stand-alone parameter "amount"
// of a graph that serves as owner of the loaded dynamic values. Errors and cache are shared by all
// loads within one test, so a test that compares records per case has to clear the errors between
// cases.
struct FuncGraphLoaderTest : ::testing::Test
{
    // These links give the loader the names it puts into its records. The expected texts in
    // DynamicContext and DynamicOwner repeat them, without the query part of the URL, so both
    // places must change together.
    FuncGraphLoaderTest()
    {
        graph.url = QStringLiteral("pkg:///g?dependency=1");
        parameterDesc.identifier = "amount";
        parameter.owner = &graph;
        parameter.desc = &parameterDesc;
    }

    // Finds a function by identifier and passes over other content, such as graphs. It returns a
    // reference and so has nothing to return for an unknown name; the exception ends the test
    // after the failure is recorded.
    const Content::Function& function(const OpenPackage& open, const char* identifier) const
    {
        for (Data::BaseObject* item : open.package->content)
            if (auto* found = dynamic_cast<Content::Function*>(item); found && found->identifier.value() == identifier)
                return *found;
        ADD_FAILURE() << "no function " << identifier;
        throw std::runtime_error("missing function");
    }
    // Loads the graph of the package's function "f" as the dynamic value of "amount".
    std::shared_ptr<FuncGraphStruct> loadDynamic(const OpenPackage& open)
    {
        // The function must hold a dynamic value, since the result is dereferenced at once.
        // functionXml() writes one for each function, even when it has no root reference.
        const auto* content = function(open, "f").paramValue.valueAs<Content::FuncGraph>();
        return loader.loadFuncGraph(open.list.get(), *content, &parameter);
    }
    // The package is stored in the fixture before loading, so its content stays alive after this
    // call, while the test examines the graph.
    std::shared_ptr<FuncGraphStruct> loadDynamic(unsigned int root, const QString& nodes)
    {
        packages.push_back(readFunctions(functionXml("f", root, nodes)));
        return loadDynamic(packages.back());
    }
    // Compares the level exactly and keeps the order of recording. Tests match the whole list, so
    // an unexpected additional record of that level fails them too.
    QStringList messages(int level) const
    {
        QStringList out;
        for (const auto& error : errors.errors())
            if (error.level == level)
                out.append(error.message);
        return out;
    }

    // The declaration order matters: the loader is constructed from the errors, functions and
    // cache, so these three must stand before it. They are also destroyed after it.
    Errors errors;
    Desc::Functions functions;
    FunctionMap cache;
    FuncGraphLoader loader {errors, functions, cache};
    GraphStruct graph {nullptr};
    Desc::DescParameter parameterDesc;
    ParamStruct parameter;
    std::vector<OpenPackage> packages;
    // Must stand before logGuard, which is built from it and ends the recording first when the
    // fixture is destroyed.
    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    Core::Log::ScopedPushLogDelegate logGuard {log};
};

namespace {

// The loader separates the lines of a message with the Unicode line separator U+2028, not with a
// newline. This tail follows messages about a graph that belongs to the fixture's parameter.
const QString DynamicContext = QStringLiteral("\u2028   Parameter: amount\u2028   From Graph: pkg:///g");
// How records name the parameter that holds the function graph.
const QString DynamicOwner = QStringLiteral("Graph pkg:///g, parameter \"amount\"");

} // namespace

// --- Structures -----------------------------------------------------------------------

TEST(CookerFuncNodeStruct, InputsAreFoundByNameAndInstancesByTheirUrl)
{
    FuncNodeStruct node;
    node.inputs.push_back({"b", 2, 0, nullptr});
    node.inputs.push_back({"a", 1, 0, nullptr});
    node.inputs.push_back({"B", 3, 0, nullptr});
    // The three names differ in case or letter only, and the sort is by byte value: B is 66, a is
    // 97, b is 98. The uids must travel with their names, which the lookups below confirm.
    node.sortInputs();
    EXPECT_STREQ(node.inputs[0].identifier, "B"); // byte order: upper case first
    EXPECT_STREQ(node.inputs[2].identifier, "b");
    EXPECT_EQ(node.findInputUid("a"), 1u);
    EXPECT_EQ(node.findInputUid("B"), 3u);
    // An input that does not exist gives uid 0, while findInput() gives a null pointer for it.
    EXPECT_EQ(node.findInputUid("c"), 0u);
    EXPECT_EQ(node.findInput(""), nullptr);

    FunctionMap functions;
    auto unnamed = std::make_shared<FunctionStruct>();
    auto named = std::make_shared<FunctionStruct>();
    functions.emplace(QString(), unnamed);
    functions.emplace(QStringLiteral("pkg:///f?dependency=1"), named);
    EXPECT_EQ(FuncNodeStruct::findByAdditionalData(functions, node), unnamed); // no data: the empty text
    node.data = new ParamStruct;
    node.data->value = std::string("pkg:///f?dependency=1");
    EXPECT_EQ(FuncNodeStruct::findByAdditionalData(functions, node), named);
    node.data->value = std::string("pkg:///g");
    // A text that is no key of the map gives null, so callers have to expect an instance without a
    // function. Data of another type is different: the lookup throws, as the float below shows.
    EXPECT_EQ(FuncNodeStruct::findByAdditionalData(functions, node), nullptr);
    node.data->value = 1.5f;
    EXPECT_THROW(FuncNodeStruct::findByAdditionalData(functions, node), boost::bad_get);
}

// Sources and the output node are plain pointers into the node vector, so a reallocation would
// leave them dangling unless appendNode() redirects them. Going from a capacity of 2 to 39 nodes
// forces several reallocations.
TEST(CookerFuncGraphStruct, AppendingPastTheCapacityKeepsRootAndSources)
{
    FuncGraphStruct graph(nullptr);
    graph.nodes.reserve(2);
    // appendNode() returns a reference to the stored node. It is used at once here, because the
    // next append may move the node.
    graph.appendNode(FuncNodeStruct {}).uid = 1;
    FuncNodeStruct second;
    second.uid = 2;
    second.inputs.push_back({"a", 1, 0, &graph.nodes[0]});
    graph.outputNode = &graph.appendNode(std::move(second));
    for (std::uint32_t uid = 3; uid < 40; ++uid) {
        FuncNodeStruct next;
        next.uid = uid;
        // This pointer is taken before the append. When that append reallocates, the source of the
        // very node being added refers to the old storage, so the new node needs the same
        // redirection as the stored ones.
        next.inputs.push_back({"a", uid - 1, 0, &graph.nodes.back()});
        next.data = new ParamStruct;
        graph.appendNode(std::move(next));
    }
    EXPECT_EQ(graph.outputNode, &graph.nodes[1]);
    // Starts at 1 because node 0 has no input. Node i holds uid i + 1 and must read node i - 1;
    // data was given to the nodes added in the loop, from index 2 on, and must have moved along
    // with them.
    for (std::size_t i = 1; i < graph.nodes.size(); ++i) {
        EXPECT_EQ(graph.nodes[i].graph, &graph);
        ASSERT_EQ(graph.nodes[i].inputs.size(), 1u);
        EXPECT_EQ(graph.nodes[i].inputs[0].source, &graph.nodes[i - 1]) << i;
        EXPECT_EQ(graph.nodes[i].data != nullptr, i >= 2);
    }

    // The marks are set to a nonzero value first, so that the check below can tell a reset from
    // the initial state.
    FxMapStruct fxMap(nullptr, "");
    fxMap.fxNodes.resize(3);
    for (FxMapNodesStruct& fxNode : fxMap.fxNodes)
        fxNode.mark = 7;
    fxMap.clearMarks();
    for (const FxMapNodesStruct& fxNode : fxMap.fxNodes)
        EXPECT_EQ(fxNode.mark, 0u);
}

// --- Loading --------------------------------------------------------------------------

TEST_F(FuncGraphLoaderTest, GraphsWithoutUsableRootAreRefused)
{
    // Describes one graph that must give no result, together with the exact records of both
    // levels. A case with neither error nor unknown nodes still needs a refused text, otherwise
    // the graph would vanish without a record.
    struct Case
    {
        const char* label;
        unsigned int root;
        QString nodes;
        QString error;       // level 1
        QStringList unknown; // the nodes of unknown functions, each refused with one record
        QString refused = {}; // the level-2 record after those
    };
    // Nodes of unknown functions are dropped before the root is looked up. With root 2 dropped,
    // its own record suffices; with root 9, which no node has, a separate record names the root.
    // If no node is left at all, the level-1 message about the empty parameter follows the records
    // of the dropped nodes.
    const Case cases[] = {
        {"no root reference", 0, funcNode(1, "const_float1", 256), "No root node defined:" + DynamicContext, {}},
        {"every function unknown",
         1,
         funcNode(1, "nosuch", 256) + funcNode(2, "nosuch", 256),
         "Dynamic parameter is empty:" + DynamicContext,
         {"1", "2"}},
        // The unknown root function's line names it: no second line.
        {"unknown root function", 2, funcNode(1, "const_float1", 256) + funcNode(2, "nosuch", 256), {}, {"2"}},
        {"no node has the root uid",
         9,
         funcNode(1, "const_float1", 256),
         {},
         {},
         DynamicOwner + ": the root node 9 is none of the function graph's nodes"},
        {"zero-iteration loop without body",
         3,
         funcNode(1, "const_float1", 256) + funcNode(3, "while", 256, conn("init", 1), integer(0)),
         "A Loop node with 0 iteration cannot have an unconnected \"loop\" pin:" + DynamicContext,
         {}},
    };
    // The errors live in the fixture, so they are cleared first; otherwise each case would also
    // see the records of those before it.
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_EQ(loadDynamic(c.root, c.nodes), nullptr) << c.label;
        EXPECT_EQ(messages(1), c.error.isEmpty() ? QStringList {} : QStringList {c.error}) << c.label;
        // Builds the expected level-2 list in recording order: one line per dropped node in
        // content order, then the record about the root, if there is one.
        QStringList refused;
        for (const QString& uid : c.unknown)
            refused << DynamicOwner + ": function node " + uid +
                           " uses the function 'nosuch', which is no built-in function; the node is skipped";
        if (!c.refused.isEmpty())
            refused << c.refused;
        EXPECT_EQ(messages(2), refused) << c.label;
    }
}

TEST_F(FuncGraphLoaderTest, EveryContentNodeIsConvertedWithSortedResolvedInputs)
{
    // Two nodes share uid 1 (connections take the first, the root is the last); node 4 is
    // not reached from the root and has an unknown function; node 3 reads the missing 77.
    const QString nodes = funcNode(1, "const_float1", 256, {}, QStringLiteral("<constantValueFloat1 v=\"0.5\"/>"))
        + funcNode(2, "get_float1", 256, {}, text("%%x"))
        + funcNode(3, "add", 256, conn("b", 2) + conn("a", 1) + conn("Z", 77))
        + funcNode(4, "nosuch", 256, conn("a", 3)) + funcNode(1, "mul", 256, conn("b", 3) + conn("a", 1));
    // The result is a graph although two errors are recorded. A non-null pointer alone does not
    // mean that the load succeeded; hasRefused() has to be asked as well.
    const auto loaded = loadDynamic(1, nodes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(describe(*loaded),
        (std::vector<std::string> {"1 const_float1", "2 get_float1 '%x'", "3 add Z<-? a<-1 b<-2", "1 mul a<-1 b<-3"}));
    EXPECT_EQ(loaded->outputNode, &loaded->nodes[3]);
    // Input "a" of node 3 is second after sorting, behind "Z". It points to the first node with
    // uid 1, while the output node above is the last one with that uid.
    EXPECT_EQ(loaded->nodes[2].inputs[1].source, &loaded->nodes[0]);
    EXPECT_EQ(loaded->owner, &parameter);
    EXPECT_EQ(loaded->nodes[1].graph, loaded.get());
    // The index counts the nodes that were kept. The second node 1 is fifth in the content, but
    // node 4 was dropped, so it gets index 3 and not 4.
    EXPECT_EQ(loaded->nodes[3].index, 3u);
    EXPECT_FLOAT_EQ(boost::get<float>(loaded->nodes[0].data->value), 0.5f);
    EXPECT_EQ(log->texts().count(QStringLiteral("FuncGraph: Invalid connection.")), 1);
    // The unknown function and the input to the missing node refuse the cook, one record each.
    EXPECT_EQ(messages(Errors::ErrorLevel),
        (QStringList {DynamicOwner + ": function node 4 uses the function 'nosuch', which is no built-in function; the node is skipped",
            DynamicOwner + ": input \"Z\" of function node 3 is connected to node 77, which does not exist"}));
    EXPECT_TRUE(loader.hasRefused());
}

// A loop that runs zero times yields its initial value. The node is turned into a sequence in
// place: "init" becomes "seqin", while "cond" and "loop" are dropped. It keeps uid 3 and its type,
// so the root reference still holds.
TEST_F(FuncGraphLoaderTest, LoopsWithoutIterationsBecomeSequences)
{
    const QString body = funcNode(1, "const_float1", 256) + funcNode(2, "const_bool", 4)
        + funcNode(4, "set", 256, conn("value", 1), text("v"));
    // An absent count and a count of 0 must behave alike. The connected "loop" pin matters,
    // because a zero-iteration loop without it is refused.
    for (const QString& datum : {QString(), integer(0)}) {
        const auto loaded = loadDynamic(
            3, body + funcNode(3, "while", 256, conn("init", 1) + conn("cond", 2) + conn("loop", 4), datum));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(describe(*loaded->outputNode), "3 sequence seqin<-1");
        EXPECT_EQ(loaded->outputNode->type, 256u);
        EXPECT_EQ(loaded->nodes.size(), 4u); // nothing generated
    }
}

// --- Variables and loops ----------------------------------------------------------------

TEST_F(FuncGraphLoaderTest, GetEvalRulesReportTheFirstBrokenRule)
{
    // A loop 10 over body node 3; cond from node 2. Cases vary what the body and cond read.
    const auto loopGraph = [](const QString& bodyRead, const QString& condRead, const QString& outside = {}) {
        // Node 6 is the root and adds the loop's result to node 5, which lies outside the loop.
        // The count of 4 keeps the loop from becoming a plain sequence. Without the outside
        // argument, node 5 reads an empty name and takes no part in the rules.
        return funcNode(1, "const_float1", 256) + funcNode(2, "get_bool", 4, {}, text(condRead))
            + funcNode(3, "get_float1", 256, {}, text(bodyRead)) + funcNode(5, "get_float1", 256, {}, text(outside))
            + funcNode(6, "add", 256, conn("a", 10) + conn("b", 5))
            + funcNode(10, "while", 256, conn("init", 1) + conn("cond", 2) + conn("loop", 3), integer(4));
    };
    struct Case
    {
        const char* label;
        QString nodes;
        QString error; // empty: loads
    };
    // The percent sign is taken off before names are compared, so "%v" and "v" are the same
    // variable. A lone "%" leaves an empty name that still counts as a Get-Eval read, whereas an
    // empty text without the sign is ignored. The outside case reads v both ways and loads, since
    // one of the reads is not in the loop.
    const Case cases[] = {
        {"two Get-Eval reads", loopGraph("%v", "%v"),
            "A variable cannot be read by two Get-Eval nodes:\u2028 Variable: v" + DynamicContext},
        {"Get and Get-Eval reads", loopGraph("%v", "v"),
            "A variable cannot be read by both a Get and a Get-Eval node:\u2028 Variable: v" + DynamicContext},
        {"lone percent sign", loopGraph("%", "%"),
            "A variable cannot be read by two Get-Eval nodes:\u2028 Variable: " + DynamicContext},
        {"Get-Eval outside the loops is not checked", loopGraph("v", "w", "%v"), {}},
        {"empty names are ignored", loopGraph("", ""), {}},
    };
    for (const Case& c : cases) {
        errors.clear();
        const auto loaded = loadDynamic(6, c.nodes);
        // Both directions are checked: a case with an expected error must give null, and a case
        // without one must give a graph.
        EXPECT_EQ(loaded == nullptr, !c.error.isEmpty()) << c.label;
        EXPECT_EQ(messages(2), c.error.isEmpty() ? QStringList {} : QStringList {c.error}) << c.label;
    }
}

// The loop value is stored in a variable before the loop and after each pass of the body, then
// read back at the end. The loop itself moves to a fresh uid in its old slot, and its former uid
// 10 goes to a sequence of loop and read, so references to node 10 now get the carried value.
TEST_F(FuncGraphLoaderTest, LoopValuesAreCarriedThroughAVariable)
{
    struct Case
    {
        const char* label;
        // Inserted directly into the connections of the loop node. With a connected init, a
        // sequence runs it before the variable is set, which takes one more node: the loop becomes
        // 16 instead of 15.
        QString init;
        std::vector<std::string> nodes;
    };
    // Loop 10 (the root; body 3 of type Float) gets variable "_loop_a"; fresh uids from 11.
    const Case cases[] = {
        {"connected init", conn("init", 1),
            {"1 const_float1", "2 const_bool", "3 add", "16 while cond<-2 init<-13 loop<-14 #5", "11 const_float1",
                "12 set value<-11 '_loop_a'", "13 sequence seqin<-1 seqlast<-12", "14 set value<-3 '_loop_a'",
                "15 get_float1 '_loop_a'", "10 sequence seqin<-16 seqlast<-15"}},
        {"unconnected init", {},
            {"1 const_float1", "2 const_bool", "3 add", "15 while cond<-2 init<-12 loop<-13 #5", "11 const_float1",
                "12 set value<-11 '_loop_a'", "13 set value<-3 '_loop_a'", "14 get_float1 '_loop_a'",
                "10 sequence seqin<-15 seqlast<-14"}},
    };
    for (const Case& c : cases) {
        const auto loaded = loadDynamic(10,
            funcNode(1, "const_float1", 256) + funcNode(2, "const_bool", 4) + funcNode(3, "add", 256)
                + funcNode(10, "while", 256, c.init + conn("cond", 2) + conn("loop", 3), integer(5)));
        ASSERT_TRUE(loaded) << c.label;
        EXPECT_EQ(describe(*loaded), c.nodes) << c.label;
        // The sequence that took over uid 10 is appended last, so the root pointer must move there
        // from the loop's old slot.
        EXPECT_EQ(loaded->outputNode, &loaded->nodes.back()) << c.label;
        EXPECT_EQ(loaded->nodes.back().type, 256u);
    }

    // Uids of generated nodes would wrap past the largest content uid: refused.
    EXPECT_EQ(
        loadDynamic(
            10, funcNode(4294967290u, "add", 256) + funcNode(10, "while", 256, conn("loop", 4294967290u), integer(5))),
        nullptr);
    // Fresh uids start after the largest uid of the content, here 4294967290 and not the loop's
    // 10. In 32 bits just five values follow it, up to 4294967295. The errors were not cleared in
    // this test, so the single record also shows that the cases above left none at this level.
    EXPECT_EQ(messages(2), QStringList {"No node uid left for the loops of a function graph:" + DynamicContext});

    // A body of the template type keeps the loop as it is.
    const auto kept
        = loadDynamic(10, funcNode(3, "add", 0x20000) + funcNode(10, "while", 256, conn("loop", 3), integer(5)));
    ASSERT_TRUE(kept);
    EXPECT_EQ(describe(*kept), (std::vector<std::string> {"3 add", "10 while loop<-3 #5"}));
}

// The read of x inside the loop is redirected to a copy named "xa". A new root sequence first
// fills the copy from x outside the loop and then runs the old root 10. The loop rewrite takes
// uids 11 to 15, the copy 16 to 18, so the loops are rewritten first.
TEST_F(FuncGraphLoaderTest, FunctionInputsReadInLoopsAreCopiedFirst)
{
    // Function with input "x": loop 10 (root) reads x in its body through get node 3.
    const auto open = readFunctions(functionXml("fx", 10,
        funcNode(3, "get_float1", 256, {}, text("x")) + funcNode(10, "while", 256, conn("loop", 3), integer(2)),
        {QStringLiteral("x")}));
    const auto loaded = loader.loadFunction(open.list.get(), function(open, "fx"));
    ASSERT_TRUE(loaded && loaded->graph);
    EXPECT_EQ(loaded->inputIdentifiers, std::vector<std::string> {"x"});
    EXPECT_EQ(describe(*loaded->graph),
        (std::vector<std::string> {"3 get_float1 'xa'", "15 while init<-12 loop<-13 #2", "11 const_float1",
            "12 set value<-11 '_loop_a'", "13 set value<-3 '_loop_a'", "14 get_float1 '_loop_a'",
            "10 sequence seqin<-15 seqlast<-14", "16 get_float1 'x'", "17 set value<-16 'xa'",
            "18 sequence seqin<-17 seqlast<-10"}));
    // The added sequence replaces node 10 as the output. If the old root stayed, the loop would
    // read the copy before it is set.
    EXPECT_EQ(loaded->graph->outputNode, &loaded->graph->nodes.back());

    // A Get-Eval read of a function input inside a loop fails the function's graph.
    const auto evalOpen = readFunctions(functionXml("fe", 10,
        funcNode(3, "get_float1", 256, {}, text("%x")) + funcNode(10, "while", 256, conn("loop", 3), integer(2)),
        {QStringLiteral("x")}));
    const auto refused = loader.loadFunction(evalOpen.list.get(), function(evalOpen, "fe"));
    // The function itself is returned, without a graph, so callers must test the graph separately.
    // The message names no parameter and no graph, because this graph belongs to a function.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->graph, nullptr);
    EXPECT_EQ(messages(2),
        QStringList {QStringLiteral("An instance input cannot be read by a Get-Eval node:\u2028 Variable: x"
                                    "\u2028   Parameter: unknown parameter\u2028   From Graph: unknown graph")});
}

// --- Function instances and the cache -------------------------------------------------

TEST_F(FuncGraphLoaderTest, InstancesShareOneFunctionLoadedOnce)
{
    // The function adds its input to itself. Its root is node 2, which tells it apart from the
    // user below.
    const QString twice = functionXml("twice", 2,
        funcNode(1, "get_float1", 256, {}, text("x")) + funcNode(2, "add", 256, conn("a", 1) + conn("b", 1)),
        {QStringLiteral("x")});
    // The two instances spell the same URL with and without the dependency. The root is node 4, so
    // the instances are not reached from it, yet they are still loaded. Their type is written as 0
    // to show that loading fills in the real one.
    const QString user = functionXml("f", 4,
        funcNode(1, "instance", 0, {}, text("pkg:///twice"))
            + funcNode(2, "instance", 0, {}, text("pkg:///twice?dependency=1")) + funcNode(3, "instance", 0)
            + funcNode(4, "get_float1", 256, {}, text("%g_in")) + funcNode(5, "add", 256, conn("a", 1) + conn("b", 2)));
    const auto open = readFunctions(twice + user);
    std::vector<std::string> reads;
    // The hook keeps a reference to the local list, so loads that may call it have to happen while
    // this test body runs.
    loader.setVariableReadHook([&reads](const std::string& name) { reads.push_back(name); });

    const auto first = loadDynamic(open);
    // The second load meets the same loader and cache, so it must reuse the stored function
    // instead of adding an entry.
    const auto second = loadDynamic(open);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(cache.size(), 1u);
    // This name hides the fixture's function() helper for the rest of the test. The references
    // stay usable because nothing is loaded into the cache afterwards.
    const auto& [url, function] = *cache.begin();
    EXPECT_EQ(url, QStringLiteral("pkg:///twice?dependency=1"));
    EXPECT_EQ(function->type, 256u);
    ASSERT_TRUE(function->graph);
    EXPECT_EQ(function->graph->owner, function.get());
    for (const auto& loaded : {first, second}) {
        EXPECT_EQ(describe(loaded->nodes[0]), "1 instance 'pkg:///twice?dependency=1'");
        EXPECT_EQ(describe(loaded->nodes[1]), "2 instance 'pkg:///twice?dependency=1'");
        EXPECT_EQ(FuncNodeStruct::findByAdditionalData(cache, loaded->nodes[0]), function);
        // The content says type 0; the 256 comes from the function that the node instances.
        EXPECT_EQ(loaded->nodes[0].type, 256u);
        EXPECT_EQ(loaded->nodes[2].type, 0u); // no data, nothing loaded
    }
    // The function's own read of "x" is not a read of the parameter; the hook is back after.
    EXPECT_EQ(reads, (std::vector<std::string> {"g_in", "g_in"}));
}

TEST_F(FuncGraphLoaderTest, RecursiveFunctionsAreRefused)
{
    // Builds a function whose single root node instances the other one, so a list of such
    // functions forms a chain or a circle.
    const auto instancing = [](const char* self, const char* other) {
        return functionXml(self, 1, funcNode(1, "instance", 0, {}, text(QStringLiteral("pkg:///%1").arg(other))));
    };
    QString chain;
    // Function c0 instances c1 and so on up to c69, which names a c70 that is not in the package.
    // The depth limit must stop the load at c64, before that end is reached.
    for (int i = 0; i < 70; ++i)
        chain += instancing(qPrintable(QStringLiteral("c%1").arg(i)), qPrintable(QStringLiteral("c%1").arg(i + 1)));
    struct Case
    {
        const char* label;
        QString content;
        const char* start;
        QString error;
    };
    // The record names the function that is met again, not the one that instances it: from a
    // through b back to a, it is a. For the chain, c0 to c63 are 64 functions, and c64 is the
    // first one refused.
    const Case cases[] = {
        {"itself", instancing("a", "a"), "a", QStringLiteral("Function instances itself: pkg:///a?dependency=1")},
        {"through another", instancing("a", "b") + instancing("b", "a"), "a",
            QStringLiteral("Function instances itself: pkg:///a?dependency=1")},
        {"70 deep", chain, "c0",
            QStringLiteral("Function instances nested more than 64 deep: pkg:///c64?dependency=1")},
    };
    for (const Case& c : cases) {
        Errors caseErrors;
        FunctionMap caseCache;
        FuncGraphLoader caseLoader(caseErrors, functions, caseCache);
        const auto open = readFunctions(c.content);
        // Even a refused recursion returns a function, so the refusal shows in hasRefused() and
        // the error list. There must be one record, however many nested loads are left on the way
        // back.
        EXPECT_TRUE(caseLoader.loadFunction(open.list.get(), function(open, c.start))) << c.label;
        EXPECT_TRUE(caseLoader.hasRefused()) << c.label;
        ASSERT_EQ(caseErrors.errors().size(), 1u) << c.label;
        EXPECT_EQ(caseErrors.errors().front().level, 2) << c.label;
        EXPECT_EQ(caseErrors.errors().front().message, c.error) << c.label;
    }
}

// Through the front end: a dynamic value loads as a shared function graph owned by its
// parameter, and a recursive function fails the front end.
TEST_F(FuncGraphLoaderTest, FrontendLoadsDynamicValuesAndFailsOnRecursion)
{
    // The root reference is fixed to 1, so the nodes passed in must include one with that uid.
    const auto graphWith = [](const QString& dynamic) {
        return QStringLiteral(
                   "<graph><identifier v=\"g\"/><uid v=\"100\"/><paraminputs/><graphOutputs/><compNodes><compNode>"
                   "<uid v=\"7\"/><compOutputs><compOutput><uid v=\"71\"/><comptype "
                   "v=\"1\"/></compOutput></compOutputs>"
                   "<compImplementation><compFilter><filter v=\"uniform\"/><parameters><parameter><name "
                   "v=\"outputcolor\"/><paramValue><dynamicValue><rootnode v=\"1\"/><paramNodes>")
            + dynamic
            + "</paramNodes></dynamicValue></paramValue></parameter></parameters></compFilter>"
              "</compImplementation></compNode></compNodes><baseParameters/><root/></graph>";
    };
    {
        const auto open = readFunctions(
            graphWith(funcNode(1, "const_float4", 2048, {}, QStringLiteral("<constantValueFloat4 v=\"1 0 0 1\"/>"))));
        Errors frontendErrors;
        Frontend frontend(frontendErrors, 0);
        ASSERT_TRUE(frontend.loadPackageContent(open.list.get(), *open.package));
        EXPECT_TRUE(frontend.finishLoading(open.list.get()));
        const CompNodeStruct* node = frontend.graphs().front()->nodeByUid.at(7);
        const ParamStruct* color = node->findParameter("outputcolor");
        ASSERT_TRUE(color);
        EXPECT_EQ(color->type, static_cast<std::uint32_t>(DynamicParamValue));
        // The reference form of get throws if the parameter holds another kind of value, so the
        // type is checked first.
        const auto& dynamic = boost::get<std::shared_ptr<FuncGraphStruct>>(color->value);
        ASSERT_TRUE(dynamic);
        // The owner must be the parameter at its final address in the graph. If the parameter
        // moved after loading without an update, this pointer would be stale.
        EXPECT_EQ(dynamic->owner, color);
        EXPECT_EQ(describe(*dynamic->outputNode), "1 const_float4");
        EXPECT_TRUE(frontendErrors.errors().empty());
    }
    {
        const auto open = readFunctions(graphWith(funcNode(1, "instance", 2048, {}, text("pkg:///loop")))
            + functionXml("loop", 1, funcNode(1, "instance", 0, {}, text("pkg:///loop")), {}, 2048));
        Errors frontendErrors;
        Frontend frontend(frontendErrors, 0);
        FunctionMap cookCache;
        // Attached before the content is loaded, so the functions loaded for it land in this
        // cache, where the test can look them up.
        frontend.attachFunctionCache(cookCache);
        EXPECT_TRUE(frontend.loadPackageContent(open.list.get(), *open.package));
        // Loading the content succeeds; the recursion is reported by finishLoading(), so a caller
        // has to check both results.
        EXPECT_FALSE(frontend.finishLoading(open.list.get()));
        // The refused function stays in the cache, which means that finding an entry there does
        // not prove it usable.
        EXPECT_TRUE(cookCache.count(QStringLiteral("pkg:///loop?dependency=1")));
        ASSERT_FALSE(frontendErrors.errors().empty());
        EXPECT_EQ(frontendErrors.errors().back().message,
            QStringLiteral("Function instances itself: pkg:///loop?dependency=1"));
    }
}

// The fixture package: a loop reading the graph input "amount", a variable, an instance.
TEST(CookerFuncGraphFixture, DynamicOpacityLoadsRewritten)
{
    // The expected list below follows the content of this file, so the uids and names in both must
    // be changed together.
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/functions.qlm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto open = Fixtures::readPackage(QString::fromUtf8(file.readAll()));
    Errors errors;
    Frontend frontend(errors, 0);
    FunctionMap cookCache;
    frontend.attachFunctionCache(cookCache);
    ASSERT_TRUE(frontend.loadPackageContent(open.list.get(), *open.package));
    ASSERT_TRUE(frontend.finishLoading(open.list.get()));
    EXPECT_TRUE(errors.errors().empty());
    const ParamStruct* opacity = frontend.graphs().front()->nodeByUid.at(3)->findParameter("opacitymult");
    ASSERT_TRUE(opacity);
    const auto& dynamic = *boost::get<std::shared_ptr<FuncGraphStruct>>(opacity->value);
    // The largest content uid is 20, so fresh ones start at 21 although there are fewer nodes. The
    // loop rewrite uses 21 to 26, with 26 as the moved loop; copying "amount" uses 27 to 29. The
    // name suffixes match uids in hexadecimal: "_loop_a" goes with loop 10, "amount14" with the
    // old root 20.
    EXPECT_EQ(describe(dynamic),
        (std::vector<std::string> {"1 const_float1", "2 set value<-1 's'", "3 get_float1 's'", "4 const_float1",
            "5 gteq a<-3 b<-4", "6 get_float1 's'", "7 get_float1 'amount14'", "8 add a<-6 b<-7", "9 set value<-8 's'",
            "26 while cond<-5 init<-23 loop<-24 #8", "11 get_float1 's'", "12 const_float1",
            "13 instance x<-12 'pkg:///twice?dependency=1'", "14 mul a<-11 b<-13", "20 sequence seqin<-10 seqlast<-14",
            "21 const_float1", "22 set value<-21 '_loop_a'", "23 sequence seqin<-2 seqlast<-22",
            "24 set value<-9 '_loop_a'", "25 get_float1 '_loop_a'", "10 sequence seqin<-26 seqlast<-25",
            "27 get_float1 'amount'", "28 set value<-27 'amount14'", "29 sequence seqin<-28 seqlast<-20"}));
    EXPECT_EQ(dynamic.outputNode, &dynamic.nodes.back());
    // Only the instanced function enters the cache; the dynamic value itself is held by its
    // parameter.
    ASSERT_EQ(cookCache.size(), 1u);
    EXPECT_EQ(cookCache.begin()->second->graph->outputNode->uid, 2u);
}
