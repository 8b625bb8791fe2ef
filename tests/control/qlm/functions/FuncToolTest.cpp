// vornik-graph func: edits through the function-graph and FX-map controllers, printed as
// the controllers see the graph afterwards.
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one run of the tool left behind, kept after the QProcess itself is gone.
struct ToolRun
{
    // The value -1 differs from 0 and 1, the codes the tests expect, so a crashed run cannot pass
    // for either of them.
    int exitCode = -1;
    // Standard output only; a refused edit is reported here too, as a line starting with
    // "refused".
    QStringList lines;
    // Standard error is kept unsplit, so that a test can check how it starts and count its
    // newlines.
    QString err;
};

ToolRun runFunc(const QString& package, const QStringList& arguments)
{
    // Both paths are built from the support directories, so a caller passes just the package's
    // file name and PATH is not searched for the tool.
    const QString tool = QDir(QString::fromStdString(VornikTest::binDir())).filePath(QStringLiteral("tools/vornik-graph"));
    const QString file = QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("qlm/functions/") + package);
    QProcess process;
    // The arguments go to the process as a list, without a shell, so texts such as $uvtile arrive
    // unexpanded.
    process.start(tool, QStringList{QStringLiteral("func"), file} + arguments);
    // Left to its default, waitForFinished gives up after 30 seconds; 120000 ms gives a slow run
    // two minutes.
    process.waitForFinished(120000);
    ToolRun run;
    // The exit code means nothing after a crash, so -1 takes its place.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Skipping empty parts drops the piece after the last newline. Leading spaces stay, which is
    // why the expected input lines begin with two of them.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Lets the tables below use plain literals, both for command-line arguments and for expected
// lines.
QStringList args(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// One run of the tool and what its output must show. Lines are searched for anywhere in the
// output, so a case fixes neither their order nor what else is printed.
struct Case
{
    // Used in failure messages only.
    const char* name;
    const char* package;
    // The order matters, since edits act one after another: an --undo placed after a --link takes
    // that link back.
    QStringList arguments;
    // Lines the output holds, each whole; and lines it must not hold.
    QStringList present;
    // The default lets a case leave this list out; the loop over it then checks nothing.
    QStringList absent = {};
};

// Every case exits 0, ends (no hang on loops of generic nodes or self-instancing) and
// prints the lines its edits lead to.
TEST(FuncTool, EditsThroughTheControllers)
{
    // In the undo case, two --unlink edits free node 10, --link 11:10:a gives it type 0x200, and
    // one --undo takes back just the link: the type is 0x20000 again and input a stays unlinked. A
    // variable line holds two separate answers: "flag used 0 nodes 6" means node 6 reads it
    // without feeding the output, while "$uvtile used 1 nodes -" means it is read only inside an
    // instanced function. Record 60 is shared by FX-map nodes 70 and 71, so it outlives the
    // removal of 71 and goes with that of 70.
    const std::vector<Case> cases = {
        {"a Float2 link fixes the generic add and its other generic input", "func_tool.qlm",
         args({"--graph", "generic", "--unlink", "10:a", "--unlink", "10:b", "--link", "11:10:a"}),
         args({"node 10 add type 0x200", "  in a 0x200 <- 11", "  in b 0x200"})},
        {"an Integer into the fixed input is refused, the type stays", "func_tool.qlm",
         args({"--graph", "generic", "--unlink", "10:a", "--unlink", "10:b", "--link", "11:10:a", "--link", "12:10:b"}),
         args({"refused --link 12:10:b: types do not meet", "node 10 add type 0x200", "  in b 0x200"})},
        {"undo brings back the unresolved type, redo the link and its type", "func_tool.qlm",
         args({"--graph", "generic", "--unlink", "10:a", "--unlink", "10:b", "--link", "11:10:a", "--undo"}),
         args({"node 10 add type 0x20000", "  in a 0x20000"}), args({"  in a 0x200 <- 11"})},
        {"redo", "func_tool.qlm",
         args({"--graph", "generic", "--unlink", "10:a", "--unlink", "10:b", "--link", "11:10:a", "--undo", "--redo"}),
         args({"node 10 add type 0x200", "  in a 0x200 <- 11"})},
        {"unlinking the only typed input releases the type", "func_tool.qlm",
         args({"--graph", "generic", "--unlink", "10:a", "--unlink", "10:b", "--link", "11:10:a", "--unlink", "10:a"}),
         args({"node 10 add type 0x20000"})},
        {"nothing to undo is refused", "func_tool.qlm", args({"--graph", "generic", "--undo"}),
         args({"refused --undo: nothing to undo"})},
        {"a getter feeding the output is used, one feeding nothing is not", "func_tool.qlm",
         args({"--graph", "uses_uvtile", "--variable", "$uvtile", "--variable", "flag", "--variable", "$UVTILE"}),
         args({"variable $uvtile used 1 nodes 1,2", "variable flag used 0 nodes 6", "variable $UVTILE used 0 nodes -",
               "node 1 get_float2 type 0x200 data $uvtile"})},
        {"an instance of a missing function is a ghost with one Void input per link", "func_tool.qlm",
         args({"--graph", "missing_call"}),
         args({"node 1 instance type 0x10000 ghost", "  in a 0x10000 <- 2", "  in b 0x10000 <- 2"})},
        {"a resolved instance takes its function's inputs and type; self-instancing ends", "func_tool.qlm",
         args({"--graph", "self_call", "--variable", "$uvtile", "--variable", "$physicalsize"}),
         args({"node 1 instance type 0x200 instance pkg:///self_call", "  in x 0x200 <- 2",
               "variable $uvtile used 1 nodes 2", "variable $physicalsize used 0 nodes -"})},
        {"a link closing a cycle is refused", "func_tool.qlm", args({"--graph", "uses_uvtile", "--link", "4:3:input"}),
         args({"refused --link 4:3:input: the link exists or closes a cycle"})},
        {"the typed modifier sets the constant, once", "func_tool.qlm",
         args({"--graph", "generic", "--set-data", "11=4.5,-1", "--set-data", "11=4.5,-1", "--set-data", "12=x"}),
         args({"node 11 const_float2 type 0x200 data 4.5,-1", "refused --set-data 11=4.5,-1: unchanged",
               "refused --set-data 12=x: not a value of type 0x10"})},
        {"the output node: a generic node is accepted once fixed, none clears it", "func_tool.qlm",
         args({"--graph", "uses_uvtile", "--set-output", "1", "--set-output", "1", "--set-output", "0"}),
         args({"function uses_uvtile accepted 0x4ff4 output 0", "refused --set-output 1: already the output"})},
        {"removing with bridge links what fed the node to what it fed", "func_tool.qlm",
         args({"--graph", "uses_uvtile", "--remove", "3:bridge", "--variable", "$uvtile"}),
         args({"  in a 0x200 <- 1", "variable $uvtile used 1 nodes 1,2"}), args({"node 3 passthrough type 0x200"})},
        {"removing without bridge leaves the input unlinked", "func_tool.qlm",
         args({"--graph", "uses_uvtile", "--remove", "3", "--variable", "$uvtile"}),
         args({"  in a 0x200", "variable $uvtile used 0 nodes 1,2"})},
        {"removing the output node clears the output", "func_tool.qlm",
         args({"--graph", "uses_uvtile", "--remove", "4", "--variable", "$uvtile"}),
         args({"function uses_uvtile accepted 0x4ff4 output 0", "variable $uvtile used 0 nodes 1,2"})},
        {"functions calling functions across a dependency", "func_calls.qlm",
         args({"--graph", "outer", "--variable", "$uvtile", "--variable", "flag"}),
         args({"node 1 instance type 0x200 instance pkg:///calls_uvtile?dependency=7",
               "variable $uvtile used 1 nodes -", "variable flag used 0 nodes -"})},
        {"a value processor's function", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "80", "--variable", "$uvtile"}),
         args({"function Value Processor Function[Value Processor] accepted 0xff4 output 2",
               "variable $uvtile used 1 nodes 1"})},
        {"a pixel processor's function accepts what its output takes", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "81"}),
         args({"function Per Pixel Function[Pixel Processor] accepted 0x900 output 3"})},
        {"a node parameter's dynamic value takes the parameter's type", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "82", "--param", "opacitymult", "--variable", "$physicalsize"}),
         args({"function Opacity[Blend] accepted 0x100 output 4", "variable $physicalsize used 1 nodes 4"})},
        {"a graph parameter's dynamic value", "func_graphs.qlm", args({"--graph", "procs", "--param", "randomseed"}),
         args({"function Random Seed[Graph] accepted 0x10 output 7"})},
        {"an FX-map graph with a shared record and a missing one", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "50"}),
         args({"fxmap root 70", "data 60 paramset", "data 61 passthrough", "node 71 paramset data 60",
               "node 73 passthrough data 99", "  in output0 <- 71"})},
        {"removing one user keeps the shared record", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "50", "--remove", "71"}),
         args({"data 60 paramset", "node 70 paramset data 60", "  in output1 <- 72"}),
         args({"  in output0 <- 71", "node 71 paramset data 60"})},
        {"removing the last user drops the record and the root", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "50", "--remove", "71", "--remove", "70"}),
         args({"fxmap root 0", "data 61 passthrough"}), args({"data 60 paramset"})},
        {"undo restores both", "func_graphs.qlm",
         args({"--graph", "procs", "--node", "50", "--remove", "71", "--remove", "70", "--undo", "--undo"}),
         args({"fxmap root 70", "data 60 paramset", "node 71 paramset data 60", "  in output0 <- 71",
               "  in output0 <- 73"})},
        {"bridging through a removed FX-map node", "func_graphs.qlm",
         args(
             {"--graph", "procs", "--node", "50", "--remove", "71:bridge", "--set-output", "72", "--set-output", "72"}),
         args({"  in output0 <- 73", "fxmap root 72", "refused --set-output 72: already the root"})},
    };
    for (const Case& test : cases) {
        // All edits of a case run in one process, so its --undo and --redo can reach the edits
        // given before them.
        const ToolRun run = runFunc(QString::fromUtf8(test.package), test.arguments);
        // Refused edits also exit 0, so any other code means the run itself failed. The assertion
        // ends the whole table there and shows the error stream.
        ASSERT_EQ(run.exitCode, 0) << test.name << ": " << run.err.toStdString();
        // Whole lines are compared: "  in b 0x200" does not match "  in b 0x200 <- 11", so
        // expecting the short form also proves that the input is unlinked.
        for (const QString& line : test.present)
            EXPECT_TRUE(run.lines.contains(line)) << test.name << ": missing \"" << line.toStdString() << "\" in\n"
                                                  << run.lines.join(QLatin1Char('\n')).toStdString();
        // Catches leftovers the first loop would miss, such as a link still printed after its undo
        // or a record that outlived its last user.
        for (const QString& line : test.absent)
            EXPECT_FALSE(run.lines.contains(line)) << test.name << ": unexpected \"" << line.toStdString() << "\"";
    }
}

// Unlike a refused edit, a selection that leads to no function graph fails the run: exit code 1
// and a single line on standard error.
TEST(FuncTool, SelectionsThatNameNoFunctionGraphFail)
{
    // Naming procs alone selects a graph that is no function. Node 82 is valid and its opacitymult
    // leads to a function in the table above, but its blendingmode does not. The function generic
    // can be selected by itself, yet adding --node 10 to it leads nowhere.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("func_graphs.qlm"), args({"--graph", "procs"})},
        {QStringLiteral("func_graphs.qlm"), args({"--graph", "procs", "--node", "51"})},
        {QStringLiteral("func_graphs.qlm"), args({"--graph", "procs", "--node", "82", "--param", "blendingmode"})},
        {QStringLiteral("func_graphs.qlm"), args({"--graph", "nothing/here"})},
        {QStringLiteral("func_tool.qlm"), args({"--graph", "generic", "--node", "10"})},
    };
    for (const auto& [package, arguments] : cases) {
        const ToolRun run = runFunc(package, arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(QLatin1Char(' ')).toStdString();
        // Only the fixed start of the message is compared; the text after it is left open.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("vornik-graph: no function graph at "))) << run.err.toStdString();
        // One newline in the whole stream means that nothing else, such as a warning, was printed
        // beside the message.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    }
    // Here the package is the problem, not the selection. The code is again 1 and nothing may
    // reach standard output; the wording of the error is not checked.
    const ToolRun missing = runFunc(QStringLiteral("absent.qlm"), args({"--graph", "x"}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.lines.isEmpty());
}

// The tool reads a package as any action does: functions left as an edit leaves them (generic
// nodes of no type, cycles) are refused, naming the first.
TEST(FuncTool, APackageOfUnfinishedFunctionsIsRefused)
{
    // The run asks for loop, yet the message must name missing_call: the functions of the whole
    // package are checked, not just the selected one. The editing cases above therefore read other
    // packages.
    const ToolRun run = runFunc(QStringLiteral("func_functions.qlm"), args({"--graph", "loop"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.isEmpty());
    // The message gives the code in decimal: 65536 is 0x10000, the type the table above expects
    // for the ghost instance in func_tool.qlm. Searching with contains allows other text before
    // and after this part.
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Function 'missing_call': function node 1 ('instance') has the type code "
                                        "65536, which is no type")))
        << run.err.toStdString();
}

} // namespace
