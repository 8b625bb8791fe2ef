// The slips of someone who writes a package by hand, each made in a copy of an example: each
// is named where it stands (graph, node, element, what is wrong, and the nearest names that
// exist), and the run fails unless the slip leaves the package exportable as its author meant.

#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <utility>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

using Edits = std::vector<std::pair<QByteArray, QByteArray>>;

// An example of examples/, or a package of the test data given by its path there.
QString example(const char* file)
{
    // The test data folder is the base for both kinds of name, so the tests find their packages
    // whatever folder they are started from. The path may hold ".." steps, which matter only where
    // a test compares a path as text.
    const QDir data(QString::fromStdString(VornikTest::dataDir()));
    // A slash in the name decides where it is looked for. "tint.qlm" has none and becomes
    // ../../examples/tint.qlm seen from the test data, while "cooker/fxmap.qlm" has one and stays
    // below the test data itself. A file at the top level of the test data therefore cannot be
    // named this way.
    return data.filePath((std::strchr(file, '/') ? QString() : QStringLiteral("../../examples/")) +
                         QLatin1String(file));
}

// The package file with each edit made once (the first match), written to `target`; empty
// when an edit finds nothing to change.
QString slippedInto(const QString& source, const QString& target, const Edits& edits)
{
    // The edits are made in memory and the target is written after the last of them has matched,
    // so an edit that finds nothing leaves no half-edited package behind. Source and target are
    // separate paths, which lets a caller read the example and write over a copy of it in the
    // sandbox.
    QByteArray text = VornikTest::fileBytes(source);
    // Edits run in the order given, each on the text the earlier ones left. A later edit may thus
    // match what an earlier one put in, as rows do that first set a node's filter and then fill
    // its empty parameter list. Repeating an edit changes the next occurrence: the row of an older
    // package gives the same version pair twice to change two places.
    for (const auto& [from, to] : edits) {
        // Just the first match is taken, so the text searched for has to be long enough to be
        // first at the place meant. A short one, such as a bare uid element, changes whichever
        // node comes first in the file.
        const qsizetype at = text.indexOf(from);
        if (at < 0)
            return QString();
        // The replacement is made by position and length, not by value, because the value form of
        // replace would change every occurrence. An empty `to` removes the matched text.
        text.replace(at, from.size(), to);
    }
    // Opening for writing cuts an existing file to nothing, so a package copied here earlier with
    // its folder is replaced whole by the edited text.
    QFile written(target);
    // A file that cannot be opened and a write that stops short both give the empty result, the
    // same as an edit that matched nothing. Callers need one check, isEmpty(), before they run
    // anything on the package.
    if (!written.open(QIODevice::WriteOnly) || written.write(text) != text.size())
        return QString();
    // The path comes back as the caller gave it, ready to be passed to the program and to be
    // compared with the paths in its messages.
    return written.fileName();
}

// The example with each edit made once, written into the sandbox under the example's file name.
QString slipped(const VornikSandbox& sandbox, const char* file, const Edits& edits)
{
    // Only the last part of the name is kept: "cooker/fxmap.qlm" is written as fxmap.qlm at the
    // top of the sandbox. Nothing that lies beside the example comes with it, so a package that
    // reads files by relative path needs its folder copied and slippedInto() called on the copy.
    return slippedInto(example(file), sandbox.path(QFileInfo(QLatin1String(file)).fileName()), edits);
}

// The file with every `from` replaced by `to`, written in place; false when it cannot be.
bool replaceInFile(const QString& file, const QByteArray& from, const QByteArray& to)
{
    // The whole text is read before the file is opened for writing below, since opening it that
    // way empties it. Reading after that would find nothing to replace.
    QByteArray text = VornikTest::fileBytes(file);
    // Unlike slippedInto(), this changes each occurrence, so a path the package names in several
    // places stays the same in all of them.
    text.replace(from, to);
    QFile written(file);
    // The result speaks of the opening and the writing alone. Text without a match is written back
    // unchanged and still gives true, so a caller must pass a `from` that the file holds.
    return written.open(QIODevice::WriteOnly) && written.write(text) == text.size();
}

// The tint example's diffuse roughness made an exposed parameter of its MDL graph, beside the
// instance of the compositing graph.
const Edits exposedRoughness{
    {"   <mdl_node>\n     <uid v=\"2\"/><connections>",
     "   <mdl_node>\n     <uid v=\"5\"/>\n     <mdl_node_implementation><mdl_node_implementation_constant><mdl_operands>"
     "<mdloperandvalue><name v=\"roughness\"/><type v=\"mdl::float\"/><value v=\"0.6\"/><mdl_operand_meta_data>"
     "<accept_connection v=\"1\"/></mdl_operand_meta_data></mdloperandvalue></mdl_operands><is_exposed v=\"1\"/>"
     "<type_modifier v=\"1\"/></mdl_node_implementation_constant></mdl_node_implementation>\n    </mdl_node>\n"
     "    <mdl_node>\n     <uid v=\"2\"/><connections><connection><identifier v=\"roughness\"/><connRef v=\"5\"/></connection>"},
    {"   <outputs>", "   <inputs><mdl_input><nodeuid v=\"5\"/><identifier v=\"roughness\"/></mdl_input></inputs>\n   <outputs>"},
};

// The tint example's surface given an emission of twice the light, its intensity a power.
const Edits emissionOfPower{
    {"<uid v=\"3\"/><connections><connection><identifier v=\"scattering\"/><connRef "
     "v=\"2\"/></connection></connections>",
     "<uid v=\"3\"/><connections><connection><identifier v=\"scattering\"/><connRef v=\"2\"/></connection><connection>"
     "<identifier v=\"emission\"/><connRef v=\"7\"/></connection></connections>"},
    {"   </nodes>",
     "    <mdl_node><uid v=\"7\"/><mdl_node_implementation><mdl_node_implementation_mdl_instance><mdl_path "
     "v=\"mdl::material_emission(edf,color,intensity_mode)\"/><mdl_operands><mdloperandvalue><name "
     "v=\"intensity\"/><type "
     "v=\"mdl::color\"/><value v=\"2;2;2\"/></mdloperandvalue><mdloperandvalue><name v=\"mode\"/><type "
     "v=\"mdl::intensity_mode\"/><value "
     "v=\"1\"/></mdloperandvalue></mdl_operands></mdl_node_implementation_mdl_instance>"
     "</mdl_node_implementation></mdl_node>\n   </nodes>"},
};

// The tint example's exposed roughness (exposedRoughness) under another name.
Edits exposedAs(const QByteArray& name)
{
    // The copy keeps the shared exposedRoughness edits as they are for the other tests. Its first
    // edit has to come before the renaming, because it puts in the operand of node 5 that is to be
    // renamed.
    Edits edits = exposedRoughness;
    // Name and type are matched together, so the operand changes and nothing else does: the link
    // into node 2 and the entry in the graph's inputs go on saying "roughness". With "color" the
    // operand becomes a reserved word, with "flake density" a name holding a space, and the rows
    // expect both to be refused.
    edits.emplace_back("<name v=\"roughness\"/><type v=\"mdl::float\"/>",
                       "<name v=\"" + name + "\"/><type v=\"mdl::float\"/>");
    return edits;
}

// A cooker fixture given a material: the compositing graph's output as a diffuse tint, in the
// MDL graph "painted".
std::pair<QByteArray, QByteArray> materialOf(const QByteArray& graph, const QByteArray& output)
{
    // The edit puts a whole MDL graph before the end of the package's content. Its nodes form a
    // chain: node 1 instances `graph` and bridges `output` under uid 11, node 2 takes that as the
    // tint of a diffuse reflection, node 3 takes node 2 as scattering, node 4 takes node 3 as
    // surface, and node 4 is the graph's output. The uid 11 must be the same in the bridging and
    // in node 2's link, or the link names an output that node 1 does not bridge.
    return {
        " </content>",
        "  <mdl_graph><identifier v=\"painted\"/><uid v=\"200\"/><nodes><mdl_node><uid "
        "v=\"1\"/><mdl_node_implementation>"
        "<mdl_node_implementation_qlm_instance><path v=\"pkg:///" +
            graph +
            "\"/><parameters/><qlm_common_parameters/><qlm_parameters/>"
            "<outputBridgings><outputBridging><uid v=\"11\"/><identifier v=\"" +
            output +
            "\"/></outputBridging></outputBridgings><input_bridgings/>"
            "</mdl_node_implementation_qlm_instance></mdl_node_implementation></mdl_node><mdl_node><uid "
            "v=\"2\"/><connections><connection>"
            "<identifier v=\"tint\"/><connRef v=\"1\"/><connRefOutput "
            "v=\"11\"/></connection></connections><mdl_node_implementation>"
            "<mdl_node_implementation_mdl_instance><mdl_path "
            "v=\"mdl::df::diffuse_reflection_bsdf(color,float,string)\"/><mdl_operands/>"
            "</mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node><mdl_node><uid "
            "v=\"3\"/><connections><connection>"
            "<identifier v=\"scattering\"/><connRef "
            "v=\"2\"/></connection></connections><mdl_node_implementation><mdl_node_implementation_mdl_instance>"
            "<mdl_path "
            "v=\"mdl::material_surface(bsdf,material_emission)\"/><mdl_operands/></"
            "mdl_node_implementation_mdl_instance>"
            "</mdl_node_implementation></mdl_node><mdl_node><uid v=\"4\"/><connections><connection><identifier "
            "v=\"surface\"/><connRef v=\"3\"/>"
            "</connection></connections><mdl_node_implementation><mdl_node_implementation_mdl_instance><mdl_path "
            "v=\"mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_"
            "bsdf)\"/><mdl_operands/>"
            "</mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node></"
            "nodes><outputs><mdl_output><nodeuid v=\"4\"/>"
            "</mdl_output></outputs><mdl_graph_implementation><custom_mdl_graph_implementation><graph_definition_id "
            "v=\"mdl_material\"/>"
            "</custom_mdl_graph_implementation></mdl_graph_implementation></mdl_graph>\n </content>"};
}

// Shared by the rows on cooker/fxmap.qlm that need a material to export. It instances the graph
// "fxmap", yet it also serves a row whose slip stands in the graph "dynamic" of the same package:
// that slip is refused as the package is read, whichever graph the material uses.
const std::pair<QByteArray, QByteArray> fxMapMaterial = materialOf("fxmap", "pattern");

// A function graph of one node of `function` holding `constant`, of INTEGER1.
QByteArray constantFunction(const char* function, const char* constant)
{
    // The node is its graph's root too, so the two uids of 1 must stay equal. The constant means
    // what the function makes of it: const_int1 with an integer element of 12 computes 12, while
    // get_integer1 with a string element of "mode" reads the graph input of that name. The caller
    // passes the complete value element, which is what lets one helper serve both.
    return "<dynamicValue><rootnode v=\"1\"/><paramNodes><paramNode><uid v=\"1\"/><function v=\"" +
           QByteArray(function) + "\"/><type v=\"16\"/><funcDatas><funcData><name v=\"__constant__\"/><constantValue>" +
           QByteArray(constant) + "</constantValue></funcData></funcDatas></paramNode></paramNodes></dynamicValue>";
}

// The line of the ceramic example's blend mode computed as 12.
const QString computedBlendMode12 = QStringLiteral(
    "[WARNING][Cooker]Node 5 of graph pkg:///glaze: the function of the parameter \"blendingmode\" computes 12, which "
    "is none of its choices: 0 (copy), 1 (add), 2 (substract), 3 (multiply), 4 (addsub), 5 (max), 6 (min), 7 (switch), "
    "8 (divide), 9 (overlay), 10 (screen), 11 (softlight) [2]");

// The ceramic example's blend mode (node 5 of "glaze") given by such a function.
std::pair<QByteArray, QByteArray> computedChoice(const char* function, const char* constant)
{
    // The matched text holds the stored value 0, so the edit stops matching if the example's blend
    // mode is changed. The parameter itself stays in place and only its value turns from a
    // constant into a function, which the cook then has to work out before it can check it against
    // the list of choices.
    return {"<name v=\"blendingmode\"/><paramValue><constantValueInt1 v=\"0\"/></paramValue>",
            "<name v=\"blendingmode\"/><paramValue>" + constantFunction(function, constant) + "</paramValue>"};
}

// The ceramic example's graph "glaze" given the value input "mode" of `type` and `default`.
std::pair<QByteArray, QByteArray> modeInput(const char* type, const char* defaultValue)
{
    // The edit needs the example's input list to be empty and written as an opening and a closing
    // element. `type` is the code the package stores, 16 for INTEGER1 or 256 for a float, and
    // `defaultValue` a complete element of that type. Type 16 with 12 gives a choice outside the
    // list. Type 256 with 1 gives an input of the wrong type for a function that reads an integer.
    return {"<paraminputs></paraminputs>",
            "<paraminputs><paraminput><identifier v=\"mode\"/><uid v=\"501\"/><isConnectable v=\"0\"/><type v=\"" +
                QByteArray(type) + "\"/><defaultValue>" + QByteArray(defaultValue) +
                "</defaultValue><defaultWidget><name v=\"\"/><options/></defaultWidget></paraminput></paraminputs>"};
}

// Each row is run by itself: the edits are made in a copy, the action runs on it, and the output
// is compared with the row's lines in order. The checks after the loop over the lines hold for
// every row alike, so a new row must suit them too: no linker line, no "Fail to load QLM Package",
// no "does not exist", and an output folder exactly when the run exits 0.
TEST(PackageSlips, eachSlipIsNamedWhereItStands)
{
    // The rows are aggregates filled in member order, with `action` last so that a row may leave
    // it out. A new member without a default in the middle would shift the values of the rows
    // below it.
    const struct
    {
        // Printed with a failure through SCOPED_TRACE. It is the only thing that tells which row
        // failed, so each row needs a wording of its own.
        const char* name;
        // Named as example() takes it: a bare name comes from the examples, a name with a folder
        // from the test data. The copy loses the folder, so a row's lines never hold it.
        const char* example;
        // An empty list copies the example unchanged, for the rows whose slip is in the command
        // line instead: a graph named to the package export, and an empty graph path. A row on a
        // cooker fixture adds materialOf() or fxMapMaterial, because the action exports an MDL
        // graph.
        Edits edits;
        // Handed over as --qlm-graph-url whatever the action. The row for qlm-pkg-export depends
        // on this, as that action refuses the option, and the row with the empty string depends on
        // the option being passed even when it has no value.
        const char* graph;
        // The lines expected in order; "<n>" stands for a number.
        QStringList lines;
        // 0 where the slip is left out or overruled and the package still exports, 1 where it
        // stops the run. The value also says whether the output folder must exist. Among these
        // rows, lines ending in [1] go with 0 and lines ending in [2] with 1.
        int exitCode;
        // The action run on the graph; the MDLE export when none.
        const char* action = nullptr;
    } rows[] = {
        // Lines that name the cause: the run that a line ends ends on it, and a cook that fails
        // stops before the link.
        {"a cycle in a function graph",
         "ceramic.qlm",
         {{"<connection><identifier v=\"a\"/><connRef v=\"2\"/>",
           "<connection><identifier v=\"a\"/><connRef v=\"9\"/>"}},
         "ceramic",
         {"[WARNING][Cooker]Connection cycle in a function graph:", "    While Evaluating Parameter: perpixel",
          "    In Graph: pkg:///glaze [2]",
          "[ERROR][MDLE Exporter]MDL Graph 'ceramic': node 1 instances the QLM graph 'pkg:///glaze', which has no "
          "rendered "
          "result: the cook failed: Connection cycle in a function graph: While Evaluating Parameter: perpixel In "
          "Graph: "
          "pkg:///glaze"},
         1},
        {"a misspelt graph input read by a function",
         "ceramic.qlm",
         {{"<paraminputs></paraminputs>",
           "<paraminputs><paraminput><identifier v=\"relief\"/><uid v=\"501\"/><isConnectable v=\"0\"/><type "
           "v=\"256\"/><defaultValue><constantValueFloat1 v=\"0.5\"/></defaultValue><defaultWidget><name "
           "v=\"\"/><options/></defaultWidget></paraminput></paraminputs>"},
          {"<paramNode><uid v=\"10\"/><function v=\"const_float1\"/><type v=\"256\"/><funcDatas><funcData><name "
           "v=\"__constant__\"/><constantValue><constantValueFloat1 v=\"0.5\"/>",
           "<paramNode><uid v=\"10\"/><function v=\"get_float1\"/><type v=\"256\"/><funcDatas><funcData><name "
           "v=\"__constant__\"/><constantValue><constantValueString v=\"releif\"/>"}},
         "ceramic",
         {"[WARNING][Cooker]Node 1 of graph pkg:///glaze, parameter \"perpixel\": function node 10 reads 'releif', "
          "which is no input or variable: did you mean 'relief'?",
          "    VariableName: releif", "    In Graph: pkg:///glaze", "    Node ID: 10 [2]",
          "[ERROR][MDLE Exporter]MDL Graph 'ceramic': node 1 instances the QLM graph 'pkg:///glaze', which has no "
          "rendered result: the cook failed: Node 1 of graph pkg:///glaze, parameter \"perpixel\": function node 10 "
          "reads 'releif', which is no input or variable: did you mean 'relief'? VariableName: releif "
          "Accessed By: Get Float While Evaluating Parameter: perpixel In Graph: pkg:///glaze Node ID: 10"},
         1},
        {"a vector for a float",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat4 v=\"2 2 2 2\"/>"}},
         "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///colour: parameter \"intensity\" is given a value of type FLOAT4, "
          "where it "
          "takes type FLOAT1 [2]"},
         1},
        {"a string for a float",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueString v=\"two\"/>"}},
         "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///colour: parameter \"intensity\" is given a value of type STRING, "
          "where it "
          "takes type FLOAT1 [2]"},
         1},
        {"an output bridge of an output the graph lacks",
         "tint.qlm",
         {{"<compOutputBridge><output v=\"600\"/>", "<compOutputBridge><output v=\"601\"/>"}},
         "painted",
         {"[WARNING][Cooker]Node 2 of graph pkg:///colour: the output bridge names the output uid 601, which the graph "
          "does "
          "not declare: its outputs are 600 ('basecolor') [2]"},
         1},
        {"two compositing nodes of one uid",
         "tint.qlm",
         {{"<uid v=\"3\"/>", "<uid v=\"1\"/>"}},
         "painted",
         {"[WARNING][Cooker]Graph pkg:///colour: two nodes have the uid 1: each node of a graph needs a uid of its own "
          "[2]"},
         1},
        {"a graph named to the package export",
         "tint.qlm",
         {},
         "painted",
         {"[ERROR][App]qlm-pkg-export exports every MDL graph of the package and takes no --qlm-graph-url: "
          "qlm-graph-export-mdle exports one graph"},
         1,
         "qlm-pkg-export"},
        {"an empty graph path",
         "tint.qlm",
         {},
         "",
         {"[ERROR][App]Option '--qlm-graph-url' is given an empty path: the package's MDL graphs are 'painted'"},
         1},

        // Slips of the package's content.
        {"a misspelt filter",
         "ceramic.qlm",
         {{"<filter v=\"levels\"/>", "<filter v=\"level\"/>"}},
         "ceramic",
         {"[ERROR][Vornik]Graph 'glaze': node 2 uses the filter 'level', which is no built-in filter: did you mean "
          "'levels'?"},
         1},
        // FX-maps: links to entries the FX-map lacks.
        {"an FX-map node of values the FX-map lacks",
         "cooker/fxmap.qlm",
         {{"<data v=\"11\"/>", "<data v=\"91\"/>"}, fxMapMaterial},
         "painted",
         {"[WARNING][Cooker]Node 2 of graph pkg:///fxmap, FX-map 'fxmap': node 21 reads the values 91, which the "
          "FX-map does not hold [2]"},
         1},
        {"an FX-map's root none of its nodes",
         "cooker/fxmap.qlm",
         {{"<rootnode v=\"20\"/>", "<rootnode v=\"29\"/>"}, fxMapMaterial},
         "painted",
         {"[WARNING][Cooker]Node 2 of graph pkg:///fxmap, FX-map 'fxmap': the root node 29 is none of the FX-map's "
          "nodes [2]"},
         1},
        {"an SVG node without its document",
         "cooker/svg.qlm",
         {{"<filter v=\"svg\"/><parameters><parameter><name v=\"vectorresourcepath\"/><paramValue><constantValueString "
           "v=\"pkg:///shapes\"/></paramValue></parameter></parameters>",
           "<filter v=\"svg\"/><parameters></parameters>"},
          materialOf("svg", "drawing")},
         "painted",
         {"[WARNING][Cooker]Cannot write node 1 of graph pkg:///svg: its \"vectorresourcepath\" names no SVG resource "
          "of "
          "the package: an SVG node draws the document it names [2]"},
         1},

        {"a sampler of an input the processor is not given",
         "cooker/shaders.qlm",
         {{"<constantValueInt2 v=\"2 2\"/>", "<constantValueInt2 v=\"3 2\"/>"}, materialOf("shaders", "out3")},
         "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///shaders, parameter \"perpixel\": function node 4 ('samplelum') "
          "samples the input "
          "\"input:3\", which node 3 is not given: link an image into it, or sample one it is given [2]"},
         1},

        // A package of another version may carry parameters this one does not know: left out.
        {"a misspelt filter parameter",
         "tint.qlm",
         {{"<name v=\"intensity\"/>", "<name v=\"intensty\"/>"}},
         "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///colour: the filter 'blur' has no parameter \"intensty\", "
          "which is left out (its default is used): did you mean \"intensity\"? [1]"},
         0},
        {"a colour mode against the output's type",
         "tint.qlm",
         {{"<filter v=\"uniform\"/><parameters>",
           "<filter v=\"uniform\"/><parameters><parameter><name v=\"colorswitch\"/><paramValue><constantValueBool "
           "v=\"0\"/></paramValue></parameter>"}},
         "painted",
         {"[WARNING][Cooker]Node 1 of graph pkg:///colour: \"colorswitch\" 0 asks for a grey output, where its "
          "comptype 1 "
          "makes it colour: the comptype decides [1]"},
         0},
        {"a curve exposed while its input is linked",
         "cooker/gradients.qlm",
         {{"<filter v=\"curve\"/><parameters></parameters>",
           "<filter v=\"curve\"/><parameters><parameter><name v=\"exposecurve\"/><paramValue><constantValueBool "
           "v=\"1\"/></paramValue></parameter></parameters>"},
          materialOf("gradients", "remapped")},
         "painted",
         {"[WARNING][Cooker]Node 5 of graph pkg:///gradients: \"exposecurve\" 1 exposes the curve only while "
          "\"input1\" "
          "is not linked: the curve is applied to the node's input [1]"},
         0},
        {"a misspelt FX-map parameter",
         "cooker/fxmap.qlm",
         {{"<name v=\"patternsize\"/>", "<name v=\"patternsise\"/>"}, fxMapMaterial},
         "painted",
         {"[WARNING][Cooker]Node 2 of graph pkg:///fxmap, FX-map values 13 ('paramset'): there is no parameter "
          "\"patternsise\", which "
          "is left out (its default is used): did you mean \"patternsize\"? [1]"},
         0},
        {"a misspelt FX-map variable",
         "cooker/fxmap.qlm",
         {{"<constantValueString v=\"$time\"/>", "<constantValueString v=\"$numbr\"/>"},
          materialOf("dynamic", "pattern")},
         "painted",
         {"[WARNING][Cooker]Node 2 of graph pkg:///dynamic, FX-map values 10 ('paramset'), parameter "
          "\"patternrotation\": function node 1 reads '$numbr', which is no input or variable: did you mean "
          "'$number'?",
          "    VariableName: $numbr", "    Accessed By: Get Float", "    While Evaluating Parameter: patternrotation",
          "    In Graph: pkg:///dynamic"},
         1},
        {"a misspelt graph parameter",
         "cooker/fxmap.qlm",
         {{"<name v=\"outputsize\"/>", "<name v=\"outputsise\"/>"}, fxMapMaterial},
         "painted",
         {"[WARNING][Cooker]Graph pkg:///fxmap: there is no parameter \"outputsise\", which is left out (its default "
          "is used): did you "
          "mean \"outputsize\"? [1]"},
         0},
        {"a misspelt function",
         "ceramic.qlm",
         {{"<function v=\"sin\"/>", "<function v=\"cosine\"/>"}},
         "ceramic",
         {"[WARNING][Cooker]Node 1 of graph pkg:///glaze, parameter \"perpixel\": function node 6 uses the "
          "function 'cosine', which is no built-in function; the node is skipped [2]",
          "[WARNING][Cooker]Node 1 of graph pkg:///glaze, parameter \"perpixel\": input \"a\" of function "
          "node 9 is connected to node 6, which was skipped [2]"},
         1},
        {"a signature of wrong parameters",
         "tint.qlm",
         {{"mdl::df::diffuse_reflection_bsdf(color,float,string)", "mdl::df::diffuse_reflection_bsdf(color)"}},
         "painted",
         {"[ERROR][MDLE Exporter]MDL Graph 'painted': node 2 uses the MDL definition "
          "'mdl::df::diffuse_reflection_bsdf(color)': "
          "the module 'mdl::df' has no such overload; its overloads are "
          "'mdl::df::diffuse_reflection_bsdf(color,float,string)'"},
         1},
        // Choices and types computed when the graph is cooked are held as constants are.
        {"a choice computed by a function",
         "ceramic.qlm",
         {computedChoice("const_int1", "<constantValueInt1 v=\"12\"/>")},
         "ceramic",
         {computedBlendMode12},
         1},
        {"a choice read from a graph input's default",
         "ceramic.qlm",
         {computedChoice("get_integer1", "<constantValueString v=\"mode\"/>"),
          modeInput("16", "<constantValueInt1 v=\"12\"/>")},
         "ceramic",
         {computedBlendMode12},
         1},
        {"a choice that only a render knows",
         "ceramic.qlm",
         {{"<name v=\"blendingmode\"/><paramValue><constantValueInt1 v=\"0\"/></paramValue>",
           "<name v=\"blendingmode\"/><paramValue><dynamicValue><rootnode v=\"2\"/><paramNodes><paramNode><uid "
           "v=\"1\"/><function v=\"get_float1\"/><type v=\"256\"/><funcDatas><funcData><name v=\"__constant__\"/>"
           "<constantValue><constantValueString v=\"$time\"/></constantValue></funcData></funcDatas></paramNode>"
           "<paramNode><uid v=\"2\"/><connections><connection><identifier v=\"value\"/><connRef v=\"1\"/></connection>"
           "</connections><function v=\"toint1\"/><type "
           "v=\"16\"/></paramNode></paramNodes></dynamicValue></paramValue>"}},
         "ceramic",
         {"[WARNING][Cooker]Parameter \"blendingmode\" of node 5 in graph pkg:///glaze must be known when cooking, but "
          "its function reads values known only when rendering [2]"},
         1},
        {"a computed distance mode",
         "cooker/processors.qlm",
         {{"<name v=\"distancemode\"/><paramValue><constantValueInt1 v=\"2\"/></paramValue>",
           "<name v=\"distancemode\"/><paramValue>" + constantFunction("const_int1", "<constantValueInt1 v=\"7\"/>") +
               "</paramValue>"},
          materialOf("processors", "out3")},
         "painted",
         {"[WARNING][Cooker]Node <n> of graph pkg:///processors: the function of the parameter \"distancemode\" "
          "computes 7, which is none of its choices: 0 (euclidean), 1 (manhattan), 2 (chebyshev) [2]"},
         1},
        // Codes from 256 on are the FX-map's image entries, whether stored or computed.
        {"an FX-map image entry computed by a function",
         "cooker/fxmap.qlm",
         {{"<name v=\"patterntype\"/><paramValue><constantValueInt1 v=\"1\"/></paramValue>",
           "<name v=\"patterntype\"/><paramValue>" + constantFunction("const_int1", "<constantValueInt1 v=\"256\"/>") +
               "</paramValue>"},
          fxMapMaterial},
         "painted",
         {},
         0},
        {"an integer read from a float input",
         "ceramic.qlm",
         {computedChoice("get_integer1", "<constantValueString v=\"mode\"/>"),
          modeInput("256", "<constantValueFloat1 v=\"1\"/>")},
         "ceramic",
         {"[WARNING][Cooker]Variable type mismatch: the input is of type Float, the function node reads Integer:",
          "    Variable Name: mode", "    Of Type: Float", "    Accessed By: Get Integer",
          "    While Evaluating Parameter: blendingmode", "    In Graph: pkg:///glaze", "    Node ID: 1 [2]"},
         1},
        // A root output's format keeps the output's channels and names a format.
        {"a grey format for a colour output",
         "tint.qlm",
         {{"<format v=\"0\"/><usertag", "<format v=\"2\"/><usertag"}},
         "painted",
         {"[WARNING][Cooker]Graph pkg:///colour: the root output of 'basecolor' has the format 2 (8-bit grey), which "
          "would drop the colour channels of the output: give it a colour format or 0 (the node's format) [2]"},
         1},
        {"a root output format that is none",
         "tint.qlm",
         {{"<format v=\"0\"/><usertag", "<format v=\"13\"/><usertag"}},
         "painted",
         {"[WARNING][Cooker]Graph pkg:///colour: the root output of 'basecolor' has the format 13, which is none of "
          "its "
          "formats: 0 (the node's format), 1 (8-bit RGBA), 2 (8-bit grey), 3 (16-bit RGBA), 4 (16-bit grey), 14 "
          "(16-bit "
          "float grey), 15 (32-bit float grey), 16 (16-bit float RGBA), 17 (32-bit float RGBA) (and other forms of 1 "
          "to "
          "3, examples/NODES.md) [2]"},
         1},
        {"a bridging of an output the graph lacks",
         "tint.qlm",
         {{"<identifier v=\"basecolor\"/></outputBridging>", "<identifier v=\"basecolour\"/></outputBridging>"}},
         "painted",
         {"[ERROR][MDLE Exporter]MDL Graph 'painted': node 1 bridges the output 'basecolour', which the compositing "
          "graph "
          "'pkg:///colour' does not have: its outputs are 'basecolor'"},
         1},
    };
    // Rows are independent of each other and may be put in any order, as nothing but the constant
    // tables outlives a turn of the loop.
    for (const auto& row : rows) {
        // The trace lasts until the end of this turn, so it is attached to each failed check of
        // the row, the ones inside the inner loop included.
        SCOPED_TRACE(row.name);
        // A new sandbox for each row keeps the check for the output folder honest: a folder left
        // by an earlier row that exported would otherwise make a failing row look as if it had
        // written something.
        const VornikSandbox sandbox;
        // The edited copy is made inside the sandbox, so the examples themselves are never
        // changed, and rows on the same example each start from its untouched text.
        const QString package = slipped(sandbox, row.example, row.edits);
        // An empty path means that an edit no longer matches the example. Running on would test a
        // package without its slip, so the test ends here, and the rows after this one are not run
        // until the edit matches again.
        ASSERT_FALSE(package.isEmpty());
        // The output folder is given as a relative name and looked for afterwards as "out" below
        // the sandbox. An action is used only if the row names one; the others take the MDLE
        // export.
        const RunResult result = sandbox.run({QLatin1String(row.action ? row.action : "qlm-graph-export-mdle"), package,
                                              QStringLiteral("--qlm-graph-url"), QLatin1String(row.graph), QStringLiteral("--od"),
                                              QStringLiteral("out")});
        // An expectation and not an assertion, so that a wrong exit code does not hide what the
        // lines below have to say. The run's whole output is added to the failure, since the code
        // alone would not tell which step ended the run.
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out.toStdString();
        // One position serves all lines of the row and is never set back, which is what makes the
        // comparison one of order. An expected line that occurs in the output, but before the one
        // listed ahead of it, counts as not found.
        qsizetype at = 0;
        const QStringList lines = result.lines();
        // Turns an expected text into a regular expression in which everything is literal but the
        // number placeholder. "Node <n> of graph" is split into "Node " and " of graph", each part
        // is escaped, and the parts are joined by a pattern for one or more digits, so it matches
        // "Node 7 of graph" and not "Node x of graph".
        const auto pattern = [](const QString& text) {
            QStringList parts = text.split(QStringLiteral("<n>"));
            // Escaping comes after the split, since it would put backslashes into the placeholder
            // and the split would no longer find it. The messages are full of characters with a
            // meaning in patterns: brackets around the channel, "$" in variable names, "?" after a
            // suggestion, parentheses in lists of choices.
            for (QString& part : parts)
                part = QRegularExpression::escape(part);
            // A text without a placeholder is a single part, so the join adds nothing and the
            // result is that text escaped.
            return parts.join(QStringLiteral("\\d+"));
        };
        // A row without lines skips this loop and is judged by its exit code and the checks after
        // it. The computed FX-map image entry is such a row: 256 is accepted there, so nothing has
        // to be said.
        for (const QString& line : row.lines) {
            // The pattern is anchored at both ends, so the whole line has to agree, from its level
            // and channel to the closing [1] or [2]. A message that gains a few words at its end
            // fails here, even though its beginning is the same.
            const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern(line)));
            // Output lines that are not listed are passed over. For the misspelt graph input the
            // row lists the variable, the graph and the node, and any lines between them are
            // skipped. The position stays on the line that matched. Once it has run off the end,
            // the lines of the row still to come fail as well, so the first failure is the one to
            // read.
            while (at < lines.size() && !expected.match(lines[at]).hasMatch())
                ++at;
            // The loop above stops either on a match or at the end of the output, so a position
            // below the size means that the line was found.
            EXPECT_LT(at, lines.size()) << line.toStdString() << " in\n" << result.out.toStdString();
            // Said once: no other line says the message, whatever its level and channel (a line
            // that gives it as the cause of its own failure may quote it).
            static const QRegularExpression prefix(QStringLiteral("^\\[[A-Z]+\\]\\[[^\\]]+\\]"));
            // Takes the trailing [1] or [2] off, because a second report of the same message on
            // another channel may come without it and should still be counted. Both patterns are
            // static, so they are built once and reused for the later lines and rows.
            static const QRegularExpression level(QStringLiteral(" \\[[12]\\]$"));
            // Continuation lines are indented and carry no level or channel. Many messages may
            // share one, such as the name of the graph, so counting them would say nothing and
            // they are checked for their order alone.
            if (!prefix.match(line).hasMatch())
                continue; // a continuation line
            // The text has to follow the channel directly. For a cook that fails with "Node 1 of
            // graph ..." this counts a second "[ERROR][Other]Node 1 of graph ...", but not the
            // exporter's line, whose text begins "MDL Graph 'ceramic': node 1 ..." and quotes the
            // cause further on. The line is copied first because remove() changes the string it is
            // called on. There is no anchor at the end, so a longer form of the message counts
            // too.
            const QRegularExpression message(prefix.pattern() + pattern(QString(line).remove(prefix).remove(level)));
            // Exactly one: two would be the same message said again at another level or on another
            // channel, and none goes with a line that was not found above.
            EXPECT_EQ(lines.filter(message).size(), 1) << line.toStdString() << " in\n" << result.out.toStdString();
        }
        // A failed cook hands the linker nothing.
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[Linker]")), QStringList()) << result.out.toStdString();
        // The line that names the slip is the run's last word on it.
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("Fail to load QLM Package")), QStringList()) << result.out.toStdString();
        // A slip has to be reported as what it is. A line saying that something "does not exist"
        // would speak of what followed from the slip, and would send the reader looking for a file
        // or a definition instead.
        EXPECT_FALSE(result.out.contains(QStringLiteral("does not exist"))) << result.out.toStdString();
        // Holds both ways: a run that fails must not even make the folder, and a run that warns
        // and goes on must have made it.
        EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).exists(), row.exitCode == 0);
    }
}

// A file of another kind given as the package says which files are packages.
TEST(PackageSlips, aFileThatIsNoPackageIsNamedWithTheKindsThatAre)
{
    // Nothing is written into this sandbox beforehand: the file is read where it lies among the
    // examples, and the sandbox only gives the run a place for its output.
    const VornikSandbox sandbox;
    // example() gives a path with ".." in it. The message quotes the file, and it is compared as
    // text, so the path is cleaned first: a clean path reads the same whether or not the program
    // tidies it before printing it.
    const QString readme = QDir::cleanPath(example("README.md"));
    // The graph and the output folder are given as for any export, so that the kind of the file is
    // the one thing wrong with the command.
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), readme, QStringLiteral("--qlm-graph-url"),
                                          QStringLiteral("painted"), QStringLiteral("--od"), QStringLiteral("out")});
    // The run has to fail by its exit code as well, since a script that calls the program may look
    // at nothing else.
    EXPECT_EQ(result.exitCode, 1);
    // The README is told apart by its file name ending, which the message answers with the endings
    // that are packages. The whole line is compared, so a further kind of package has to be added
    // to the text here.
    EXPECT_TRUE(VornikTest::containsInOrder(
        result.lines(), {"[ERROR][Vornik]'" + readme +
                             "' is not a package file: packages are '.qlm' files, '.qlmar' archives and '.qlmasm' compiled graphs"}));
    EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("Fail to load QLM Package")), QStringList()) << result.out.toStdString();
}

// An exposed parameter beside an instanced graph is placed without a word: nothing is wrong.
TEST(PackageSlips, anExposedParameterBesideAnInstancedGraphExportsWithoutWarnings)
{
    // Both actions below share this sandbox and its output folder. Their files differ in name, the
    // MDLE with the graph's name added and the module with the package's alone, so neither run
    // replaces what the other wrote.
    const VornikSandbox sandbox;
    // The edits add node 5, a constant of 0.6 that is exposed as "roughness", link it into node 2
    // and list it among the graph's inputs. Node 2 then has one input from the compositing graph
    // and one from the exposed parameter, the mixture this test is about.
    const QString package = slipped(sandbox, "tint.qlm", exposedRoughness);
    ASSERT_FALSE(package.isEmpty());
    // The same package goes through the export of one graph and the export of the whole package.
    // Only the first takes a graph path, as the package export refuses that option.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"), QStringLiteral("painted")},
          QStringList{QStringLiteral("qlm-pkg-export"), package}}) {
        // The options they have in common are added here, so each list above holds no more than
        // what sets its action apart.
        const RunResult result = sandbox.run(arguments + QStringList{QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        // Success alone would not be enough, because a parameter that is placed badly may still
        // export with a warning on this channel. Only warnings of the channel IRay are looked at,
        // and other channels may say what they like.
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[WARNING][IRay]")), QStringList()) << result.out.toStdString();
    }
    // The value is followed into the written module. The package stores 0.6 and MDL writes it as
    // 0.6f, as the default of a parameter named "roughness". Had the parameter been dropped or its
    // value been written straight into the call, this text would not be there. The file comes from
    // the second run, the package export.
    EXPECT_TRUE(VornikTest::fileBytes(sandbox.path(QStringLiteral("out/tint.mdl"))).contains("float roughness = 0.6f"));
}

// Whatever identifier a package gives itself, its outputs take its file's name, in every action.
TEST(PackageSlips, aPackagesOutputsAreNamedAfterItsFile)
{
    // Both files are expected in a folder that nothing else writes to, as the list at the end is
    // compared in full.
    const VornikSandbox sandbox;
    // The hyphen is on purpose: it may stand in a file name but not in an MDL identifier, and the
    // outputs are expected to have an underscore in its place.
    const QString package = sandbox.path(QStringLiteral("my-tint.qlm"));
    // The example is copied without an edit, so the identifier inside it stays as it is and the
    // file's name is the only thing that changed. If the outputs followed the identifier, they
    // would not begin with "my_tint".
    ASSERT_TRUE(QFile::copy(example("tint.qlm"), package));
    // The export of one graph adds the graph's name to the file's, which gives
    // my_tint_painted.mdle, while the package export below writes one module named my_tint.mdl.
    const RunResult mdle = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"),
                                        QStringLiteral("painted"), QStringLiteral("--od"), QStringLiteral("out")});
    const RunResult module = sandbox.run({QStringLiteral("qlm-pkg-export"), package, QStringLiteral("--od"), QStringLiteral("out")});
    // Both runs are asserted before the folder is looked at. Had one of them failed, the list
    // would be short by a file, and its difference would say less than the run's own output does.
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    ASSERT_EQ(module.exitCode, 0) << module.out.toStdString();
    // The list has to be exact, so a file under any other name fails the test. QDir sorts by name
    // and "." comes before "_", which puts the module first. Hidden files are not listed by this
    // filter and so do not count.
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files),
              QStringList({QStringLiteral("my_tint.mdl"), QStringLiteral("my_tint_painted.mdle")}));
}

} // namespace

namespace {

// A slip in how a value or a link is written, made once in an example and exported as an MDLE.
struct ValueSlip
{
    // Held as a bare pointer that the row does not own. Rows written out in the test point to
    // literals, while rows made in a loop point into strings the test keeps, and those strings
    // have to live until the last row has run.
    const char* name;
    // Looked up by example(). If the row sets withItsFolder, the name needs a folder in it, since
    // that folder is what gets copied.
    const char* example;
    // Made in order by slippedInto(), each at its first match. Rows that test a package as it
    // stands give an empty list.
    Edits edits;
    // Also the second half of the exported file's name: "cut" from layered.qlm is written as
    // layered_cut.mdle, which is where a row with a `written` pattern looks for it.
    const char* graph;
    // A part of the line is enough, so a long list of choices may be cut short. The first words
    // matter to the test: a text that begins with "MDL Graph" is taken as the export's message,
    // any other one for a failing run as the reader's, which then must also be the last warning or
    // error of the run.
    const char* line; // the message, without level and channel; empty when nothing is said
    // 0 together with a message means a warning on a run that still exports. 0 with an empty
    // message means that the form is accepted, such as a colour space written in another case.
    int exitCode;
    // Used where it lies in the test data, even if the package's own folder is copied into the
    // sandbox. Null leaves --mdl-root-dir off the command.
    const char* mdlRoot = nullptr; // the folder of the modules the package uses, in the test data
    // Searched for anywhere in the module, so it need not cover a whole line. It may refer back to
    // a group: one row captures the variable given as roughness_u and asks for the same one as
    // roughness_v. Null skips the unpacking altogether, so a row with a pattern has to be one that
    // exits 0.
    const char* written = nullptr; // a pattern the MDLE's main module matches, for a run that exports
    // A package that needs the files beside it: the example's folder of the test data is
    // copied into the sandbox, and the package is edited there.
    bool withItsFolder = false;
};

// The instances fixture's material made of the graph "reference", which instances the graph
// "surface" in a compositing node (node 2), with `edit` made to that node.
Edits referenceInstanced(const std::pair<QByteArray, QByteArray>& edit)
{
    // The first three edits turn the material from the graph "surface" to the graph "reference"
    // and take away what fed the former's inputs: the value of "amount", the bridging of "pattern"
    // and the link that carried its image. The caller's edit comes last and is meant for the
    // instance inside "reference". Changing the output bridging of uid 24 to 42 there, for
    // example, gives the message that 42 is none of 21, 22, 23, 24.
    return {{"<path v=\"pkg:///surface\"/><parameters/><qlm_common_parameters/><qlm_parameters><parameter><name "
             "v=\"amount\"/><value><float1 v=\"0.75\"/></value><is_default_value v=\"0\"/></parameter>"
             "</qlm_parameters>",
             "<path v=\"pkg:///reference\"/><parameters/><qlm_common_parameters/><qlm_parameters/>"},
            {"<input_bridgings><input_bridging><local_identifier v=\"$1\"/><identifier v=\"pattern\"/>"
             "</input_bridging></input_bridgings>",
             "<input_bridgings/>"},
            {"<uid v=\"2\"/><connections><connection><identifier v=\"$1\"/><connRef v=\"1\"/></connection>"
             "</connections>",
             "<uid v=\"2\"/>"},
            edit};
}

// The tint example's blur made a node of `filter` with no parameters, its one link going into
// `linked` (none: no link).
Edits filterNode(const char* filter, const char* linked)
{
    // The result is always two edits, the filter first and the link second, and some callers take
    // them by index to add a third that fills the now empty parameter list. filterNode("blend",
    // "source") makes node 3 a blend with node 1 linked into "source". With null for `linked`, the
    // whole connection list is removed. The blur's intensity goes too, as it would otherwise stand
    // on a filter of another kind and could be reported in place of the slip under test.
    return {{"<filter v=\"blur\"/><parameters><parameter><name v=\"intensity\"/><paramValue><constantValueFloat1 "
             "v=\"2\"/></paramValue></parameter></parameters>",
             "<filter v=\"" + QByteArray(filter) + "\"/><parameters/>"},
            {"<connections><connection><identifier v=\"input1\"/><connRef v=\"1\"/><connRefOutput v=\"11\"/>"
             "</connection></connections>",
             linked ? "<connections><connection><identifier v=\"" + QByteArray(linked) +
                          "\"/><connRef v=\"1\"/><connRefOutput v=\"11\"/></connection></connections>"
                    : QByteArray()}};
}

} // namespace

// Every element is one its place takes, every value is read whole by its type's reader and
// every link resolves, or the run says where it does not: nothing is skipped, read as a leading
// number, a default or a dropped link.
TEST(PackageSlips, eachElementValueAndLinkIsReadWholeOrNamed)
{
    // A vector, because two tables further down add rows made in loops to the ones written out
    // here. All of them go through the same checks at the end. Rows that are accepted stand beside
    // those that are refused, so that a reader made stricter does not begin to refuse a second
    // valid form, such as a colour written with spaces.
    std::vector<ValueSlip> rows = {
        // Numbers of the compositing part.
        {"a word for a float",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat1 v=\"six\"/>"}},
         "painted",
         "'six' in element 'constantValueFloat1' is not valid, expected a float, in graph 'colour', node 3, "
         "parameter \"intensity\"",
         1},
        {"an empty float",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat1 v=\"\"/>"}},
         "painted",
         "'' in element 'constantValueFloat1' is not valid, expected a float, in graph 'colour', node 3, "
         "parameter \"intensity\"",
         1},
        {"a percentage",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat1 v=\"60%\"/>"}},
         "painted",
         "'60%' in element 'constantValueFloat1' is not valid, expected a float, in graph 'colour', node 3, "
         "parameter \"intensity\"",
         1},
        {"three numbers for one",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat1 v=\"1 2 3\"/>"}},
         "painted",
         "'1 2 3' in element 'constantValueFloat1' is not valid, expected a float, in graph 'colour', node 3, "
         "parameter \"intensity\"",
         1},
        {"nan",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat1 v=\"nan\"/>"}},
         "painted",
         "'nan' in element 'constantValueFloat1' is not valid, expected a float, in graph 'colour', node 3, "
         "parameter \"intensity\"",
         1},
        {"decimal commas",
         "tint.qlm",
         {{"v=\"0.7 0.2 0.1 1\"", "v=\"0,7 0,2 0,1 1\""}},
         "painted",
         "'0,7 0,2 0,1 1' in element 'constantValueFloat4' is not valid, expected 4 floats separated by spaces, in "
         "graph 'colour', node 1, "
         "parameter \"outputcolor\"",
         1},
        {"commas between integers",
         "tint.qlm",
         {{"<constantValueInt2 v=\"4 4\"/>", "<constantValueInt2 v=\"4,4\"/>"}},
         "painted",
         "'4,4' in element 'constantValueInt2' is not valid, expected 2 integers separated by spaces, in graph "
         "'colour', parameter "
         "\"outputsize\"",
         1},
        // Names and choices of the compositing part.
        {"an unknown colour space",
         "tint.qlm",
         {{"<colorspace v=\"sRGB\"/>", "<colorspace v=\"sRBG\"/>"}},
         "painted",
         "Graph 'colour': output 'basecolor' gives its usage 'baseColor' the colour space 'sRBG', which is no known "
         "colour "
         "space: the known ones are 'sRGB', 'Linear', 'Passthru', 'SNorm', 'NormalXYZLeft', 'NormalXYZRight' (in any "
         "case)",
         1},
        {"a colour space in another case",
         "tint.qlm",
         {{"<colorspace v=\"sRGB\"/>", "<colorspace v=\"SRGB\"/>"}},
         "painted",
         "",
         0},
        {"a choice outside its list",
         "ceramic.qlm",
         {{"<name v=\"blendingmode\"/><paramValue><constantValueInt1 v=\"0\"/>",
           "<name v=\"blendingmode\"/><paramValue><constantValueInt1 v=\"99\"/>"}},
         "ceramic",
         "Graph 'glaze': node 5 sets the parameter \"blendingmode\" to 99, which is none of its choices: 0 (copy), 1 "
         "(add)",
         1},
        {"a shuffle channel outside its list",
         "tint.qlm",
         {{"<filter v=\"uniform\"/><parameters>",
           "<filter v=\"shuffle\"/><parameters><parameter><name v=\"channelgreen\"/><paramValue><constantValueInt1 "
           "v=\"9\"/></paramValue></parameter>"}},
         "painted",
         "Graph 'colour': node 1 sets the parameter \"channelgreen\" to 9, which is none of its choices: 0 (input1red)",
         1},
        {"a graph's output format outside its list",
         "tint.qlm",
         {{"<baseParameters><parameter>",
           "<baseParameters><parameter><name v=\"format\"/><paramValue><constantValueInt1 "
           "v=\"5\"/></paramValue></parameter><parameter>"}},
         "painted",
         "Graph 'colour' sets the parameter \"format\" to 5, which is none of its choices: 0 (8_bits_per_channel)",
         1},
        // Links of the compositing part.
        {"a misspelt filter input",
         "tint.qlm",
         {{"<connection><identifier v=\"input1\"/>", "<connection><identifier v=\"imput1\"/>"}},
         "painted",
         "Graph 'colour': node 3 links node 1 into \"imput1\", which is no input of the filter 'blur': did you mean "
         "'input1'?",
         1},
        {"a filter input linked twice",
         "ceramic.qlm",
         {{"<connection><identifier v=\"destination\"/>", "<connection><identifier v=\"source\"/>"}},
         "ceramic",
         "Graph 'glaze': node 5 links two nodes into \"source\": an input takes one link",
         1},
        // Function graphs.
        {"a function graph without its root",
         "ceramic.qlm",
         {{"<rootnode v=\"12\"/>", "<rootnode v=\"99\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": the root node 99 is none of the function graph's nodes",
         1},
        {"a type code that is no type",
         "ceramic.qlm",
         {{"<function v=\"mul\"/><type v=\"256\"/>", "<function v=\"mul\"/><type v=\"257\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": function node 5 ('mul') has the type code 257, which is no "
         "type",
         1},
        {"a constant of another type",
         "ceramic.qlm",
         {{"<constantValueFloat1 v=\"0.5\"/>", "<constantValueInt1 v=\"1\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": function node 10 ('const_float1') holds a constant of the "
         "type "
         "INTEGER1 (16), where its function stores FLOAT1 (256)",
         1},
        {"a swizzle index of -1",
         "ceramic.qlm",
         {{"<constantValueInt1 v=\"1\"/>", "<constantValueInt1 v=\"-1\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": function node 3 ('swizzle1') reads component -1 of a vector "
         "of 2: "
         "the components are 0 to 1",
         1},
        {"a FLOAT2 node among FLOAT1 inputs",
         "ceramic.qlm",
         {{"<function v=\"const_float1\"/><type v=\"256\"/>", "<function v=\"const_float1\"/><type v=\"512\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": function node 4 ('const_float1') has the type FLOAT2 (512), "
         "which "
         "its function does not return: it returns FLOAT1 (256)",
         1},
        {"a misspelt function input",
         "ceramic.qlm",
         {{"<connection><identifier v=\"b\"/><connRef v=\"4\"/>",
           "<connection><identifier v=\"c\"/><connRef v=\"4\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": function node 5 ('mul') has no input \"c\" (linked from node "
         "4): did you mean \"a\" or \"b\"?",
         1},
        // Version fields.
        {"a format older than the oldest read",
         "tint.qlm",
         {{"<formatVersion v=\"1.1.0.202501\"/>", "<formatVersion v=\"1.0.0.5000\"/>"}},
         "painted",
         "Cannot open package: its formatVersion \"1.0.0.5000\" is older than \"1.1.0.7049\", the oldest format this "
         "application reads",
         1},
        {"an updater version newer than the program",
         "tint.qlm",
         {{"<updaterVersion v=\"1.1.0.202501\"/>", "<updaterVersion v=\"2.0.0.0\"/>"}},
         "painted",
         "instead of \"2.0.0.0\"",
         1},
        // Parsed by the updaters that change nothing in it, then read as text by the next one.
        {"a package of a format the updaters migrate",
         "tint.qlm",
         {{"<formatVersion v=\"1.1.0.202501\"/>", "<formatVersion v=\"1.1.0.202204\"/>"},
          {"<updaterVersion v=\"1.1.0.202501\"/>", "<updaterVersion v=\"1.1.0.202204\"/>"}},
         "painted",
         "",
         0},
        {"a version of another form",
         "tint.qlm",
         {{"<formatVersion v=\"1.1.0.202501\"/>", "<formatVersion v=\"2.0\"/>"}},
         "painted",
         "is not a package: its formatVersion \"2.0\" is no format version: one is written as four numbers, 1.1.0.N",
         1},
        {"a feature this program lacks",
         "tint.qlm",
         {{"<dependencies/>",
           "<featureVersions><option><name v=\"layers\"/><value v=\"1\"/></option></featureVersions><dependencies/>"}},
         "painted",
         "Cannot open package: the feature 'layers' is not supported by this application",
         1},
        // The file's form.
        {"a package cut short", "tint.qlm", {{"</package>", ""}}, "painted", "Premature end of document.", 1},
        // MDL colours, bools and numbers.
        {"a colour of two numbers",
         "plaster.qlm",
         {{"v=\"0.85;0.82;0.76\"", "v=\"0.85;0.82\""}},
         "plaster",
         "MDL Graph 'plaster': node 1 has the operand 'tint' of type 'mdl::color' holding '0.85;0.82', which is no "
         "value "
         "of that type: write three numbers, r;g;b (or r g b)",
         1},
        {"a colour with commas",
         "plaster.qlm",
         {{"v=\"0.85;0.82;0.76\"", "v=\"0.85,0.82,0.76\""}},
         "plaster",
         "MDL Graph 'plaster': node 1 has the operand 'tint' of type 'mdl::color' holding '0.85,0.82,0.76', which is "
         "no "
         "value of that type: write three numbers, r;g;b (or r g b)",
         1},
        {"a colour in hexadecimal",
         "plaster.qlm",
         {{"v=\"0.85;0.82;0.76\"", "v=\"#d9d1c2\""}},
         "plaster",
         "MDL Graph 'plaster': node 1 has the operand 'tint' of type 'mdl::color' holding '#d9d1c2', which is no value "
         "of "
         "that type: write three numbers, r;g;b (or r g b)",
         1},
        {"a colour with spaces, the second form",
         "plaster.qlm",
         {{"v=\"0.85;0.82;0.76\"", "v=\"0.85 0.82 0.76\""}},
         "plaster",
         "",
         0},
        {"a misspelt bool",
         "plaster.qlm",
         {{"<value v=\"false\"/>", "<value v=\"flase\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 5 has the operand 'thin_walled' of type 'mdl::bool' holding 'flase', which is no "
         "value "
         "of that type: write true or false",
         1},
        {"off for a bool",
         "plaster.qlm",
         {{"<value v=\"false\"/>", "<value v=\"off\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 5 has the operand 'thin_walled' of type 'mdl::bool' holding 'off', which is no "
         "value "
         "of that type: write true or false",
         1},
        {"a decimal comma in an MDL float",
         "plaster.qlm",
         {{"<value v=\"0.6\"/>", "<value v=\"0,6\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 2 has the operand 'roughness' of type 'mdl::float' holding '0,6', which is no "
         "value "
         "of that type: write a number ('.' as the decimal point)",
         1},
        {"an annotation value that is no number",
         "plaster.qlm",
         {{"<name v=\"max\"/><type v=\"mdl::float\"/><value v=\"1\"/>",
           "<name v=\"max\"/><type v=\"mdl::float\"/><value v=\"one\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 2 has the annotation 'mdl::anno::hard_range(float,float)' with the operand 'max' "
         "of "
         "type 'mdl::float' holding 'one', which is no value of that type: write a number ('.' as the decimal point)",
         1},
        {"an exposed value outside its own hard range",
         "plaster.qlm",
         {{"<value v=\"0.6\"/>", "<value v=\"1.5\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 2 gives 'roughness' the value 1.5, outside its hard_range 0 to 1: it is written as "
         "given, and MDL tools warn of it",
         0},
        {"an inverted range",
         "plaster.qlm",
         {{"hard_range(float,float)\"/><mdl_operands><mdloperandvalue><name v=\"min\"/><type v=\"mdl::float\"/><value "
           "v=\"0\"/></mdloperandvalue><mdloperandvalue><name v=\"max\"/><type v=\"mdl::float\"/><value v=\"1\"/>",
           "soft_range(float,float)\"/><mdl_operands><mdloperandvalue><name v=\"min\"/><type v=\"mdl::float\"/><value "
           "v=\"1\"/></mdloperandvalue><mdloperandvalue><name v=\"max\"/><type v=\"mdl::float\"/><value v=\"0\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 2 gives 'roughness' the soft_range 1 to 0, whose low bound is above its high one: "
         "it "
         "is written as given, and MDL tools warn of it",
         0},
        {"an operand typed otherwise than its parameter",
         "ceramic.qlm",
         {{"<name v=\"roughness\"/><type v=\"mdl::float\"/><value v=\"0\"/>",
           "<name v=\"roughness\"/><type v=\"mdl::color\"/><value v=\"0.5;0.5;0.5\"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 2 has the operand 'roughness' of type 'mdl::color', but its parameter is of type "
         "'mdl::float'",
         1},
        // MDL links.
        {"an output the source does not bridge",
         "tint.qlm",
         {{"<connRefOutput v=\"11\"/></connection></connections>\n     <mdl_node_implementation>",
           "<connRefOutput v=\"12\"/></connection></connections>\n     <mdl_node_implementation>"}},
         "painted",
         "MDL Graph 'painted': node 2 links output 12 of node 1 into 'tint', but node 1 bridges no output 12: its "
         "outputs are 11 ('basecolor')",
         1},
        {"an output of a constant",
         "plaster.qlm",
         {{"<identifier v=\"tint\"/><connRef v=\"1\"/>",
           "<identifier v=\"tint\"/><connRef v=\"1\"/><connRefOutput v=\"5\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 3 links output 5 of node 1 into 'tint', but node 1 has one output and bridges "
         "none: leave out connRefOutput",
         1},
        {"no output of an instance that bridges two",
         "ceramic.qlm",
         {{"<identifier v=\"tint\"/><connRef v=\"1\"/><connRefOutput v=\"11\"/>",
           "<identifier v=\"tint\"/><connRef v=\"1\"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 2 links node 1 into 'tint' without naming which of its outputs (connRefOutput): it "
         "bridges 11 ('basecolor'), 12 ('roughness')",
         1},
        {"an input linked twice",
         "plaster.qlm",
         {{"<identifier v=\"roughness\"/><connRef v=\"2\"/>", "<identifier v=\"tint\"/><connRef v=\"2\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 3 links both node 1 and node 2 into 'tint': an input takes one link",
         1},
        {"two nodes of one uid",
         "ceramic.qlm",
         {{"<uid v=\"3\"/><connections><connection><identifier v=\"roughness_u\"/>",
           "<uid v=\"2\"/><connections><connection><identifier v=\"roughness_u\"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 2 has the uid of another node of the graph: each node's uid is its own",
         1},
        {"two bridgings of one uid",
         "ceramic.qlm",
         {{"<outputBridging><uid v=\"12\"/>", "<outputBridging><uid v=\"11\"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 1 bridges two outputs under the uid 11: its outputs are 11 ('basecolor'), 11 "
         "('roughness')",
         1},
        {"a link from a node the graph lacks",
         "tint.qlm",
         {{"<identifier v=\"scattering\"/><connRef v=\"2\"/>", "<identifier v=\"scattering\"/><connRef v=\"9\"/>"}},
         "painted",
         "MDL Graph 'painted': node 3 links node 9 into 'scattering', but the graph has no node 9",
         1},
        {"a misspelt input whose source feeds another",
         "ceramic.qlm",
         {{"<identifier v=\"tint\"/>", "<identifier v=\"tnt\"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 2 links node 1 into 'tnt', which is no input of the node: did you mean 'tint'?",
         1},
        {"an input with a trailing space",
         "ceramic.qlm",
         {{"<identifier v=\"tint\"/>", "<identifier v=\"tint \"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 2 links node 1 into 'tint ', which is no input of the node: did you mean 'tint'?",
         1},
        {"a misspelt operand",
         "ceramic.qlm",
         {{"<name v=\"roughness\"/><type v=\"mdl::float\"/><value v=\"0\"/>",
           "<name v=\"rougness\"/><type v=\"mdl::float\"/><value v=\"0\"/>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 2 has the operand 'rougness', which is no parameter of the node: its value is left "
         "out: did you mean 'roughness'?",
         0},
        {"an operand left out whose default is another parameter",
         "ceramic.qlm",
         {{"<connection><identifier v=\"roughness_v\"/><connRef v=\"1\"/><connRefOutput v=\"12\"/></connection>", ""},
          {"<mdloperandvalue><name v=\"roughness_v\"/><type v=\"mdl::float\"/><value "
           "v=\"0.3\"/><mdl_operand_meta_data><accept_connection "
           "v=\"1\"/></mdl_operand_meta_data></mdloperandvalue>",
           ""}},
         "ceramic",
         "",
         0,
         nullptr,
         "simple_glossy_bsdf\\(roughness_u: (tmp\\d+),\\s+roughness_v: \\1,"},
        {"a value for an input the instanced graph lacks",
         "tint.qlm",
         {{"<qlm_parameters/>", "<qlm_parameters><parameter><name v=\"bogus\"/><value><float1 "
                                "v=\"1\"/></value></parameter></qlm_parameters>"}},
         "painted",
         "MDL Graph 'painted': node 1 gives a value to the input 'bogus' of the compositing graph 'pkg:///colour', "
         "which has no such input: it is left out",
         0},
        {"a bridging of an input the instanced graph lacks",
         "tint.qlm",
         {{"<input_bridgings/>", "<input_bridgings><input_bridging><local_identifier v=\"$1\"/><identifier "
                                 "v=\"nothing\"/></input_bridging></input_bridgings>"}},
         "painted",
         "MDL Graph 'painted': node 1 gives a bridging to the input 'nothing' of the compositing graph "
         "'pkg:///colour', which has no such input: it is left out",
         0},
        // The package's structure: every element is one its place takes, given once, or the run
        // fails naming it (what it held would be lost), by element kind.
        // Compositing graphs and their nodes.
        {"a usage without its list",
         "tint.qlm",
         {{"<usages><usage>", "<usage>"}, {"</usage></usages>", "</usage>"}},
         "painted",
         "element 'usage' is no element of 'graphoutput', in graph 'colour', output 'basecolor': did you mean "
         "'usages'?",
         1},
        {"a misspelt connection",
         "tint.qlm",
         {{"<connection><identifier v=\"input1\"/><connRef v=\"1\"/><connRefOutput v=\"11\"/></connection>",
           "<conection><identifier v=\"input1\"/><connRef v=\"1\"/><connRefOutput v=\"11\"/></conection>"}},
         "painted",
         "element 'conection' is no element of 'connections', in graph 'colour', node 3: did you mean 'connection'?",
         1},
        {"a node's connections in another case",
         "tint.qlm",
         {{"<connections><connection><identifier v=\"input1\"/>",
           "<Connections><connection><identifier v=\"input1\"/>"},
          {"<connRefOutput v=\"11\"/></connection></connections>",
           "<connRefOutput v=\"11\"/></connection></Connections>"}},
         "painted",
         "element 'Connections' is no element of 'compNode', in graph 'colour', node 3: did you mean 'connections'?",
         1},
        {"a misspelt parameter",
         "tint.qlm",
         {{"<parameter><name v=\"intensity\"/><paramValue><constantValueFloat1 v=\"2\"/></paramValue></parameter>",
           "<paramater><name v=\"intensity\"/><paramValue><constantValueFloat1 v=\"2\"/></paramValue></paramater>"}},
         "painted",
         "element 'paramater' is no element of 'parameters', in graph 'colour', node 3: did you mean 'parameter'?",
         1},
        {"a second parameter list",
         "tint.qlm",
         {{"<filter v=\"blur\"/><parameters>", "<filter v=\"blur\"/><parameters/><parameters>"}},
         "painted",
         "element 'parameters' is given twice in 'compFilter', in graph 'colour', node 3: each element is read once, "
         "and the second copy would be lost",
         1},
        {"a member given twice",
         "tint.qlm",
         {{"<compOutput><uid v=\"11\"/>", "<compOutput><uid v=\"11\"/><uid v=\"12\"/>"}},
         "painted",
         "element 'uid' is given twice in 'compOutput', in graph 'colour', node 1: each element is read once, and the "
         "second copy "
         "would be lost",
         1},
        {"an optional member misspelt",
         "tint.qlm",
         {{"<relativeTo v=\"0\"/>", "<relativeto v=\"0\"/>"}},
         "painted",
         "element 'relativeto' is no element of 'parameter', in graph 'colour', parameter \"outputsize\": did you mean "
         "'relativeTo'?",
         1},
        {"a parameter value of an unknown type",
         "ceramic.qlm",
         {{"<name v=\"blendingmode\"/><paramValue><constantValueInt1 v=\"0\"/>",
           "<name v=\"blendingmode\"/><paramValue><constantValueInt9 v=\"3\"/>"}},
         "ceramic",
         "element 'constantValueInt9' is no element of 'paramValue', in graph 'glaze', node 5, parameter "
         "\"blendingmode\": "
         "did you mean 'constantValueInt1', 'constantValueInt2', 'constantValueInt3' or 'constantValueInt4'?",
         1},
        {"pixels for an output size",
         "tint.qlm",
         {{"<constantValueInt2 v=\"4 4\"/>", "<constantValueInt2 v=\"512 512\"/>"}},
         "painted",
         "Graph 'colour' sets the parameter \"outputsize\" to 512 512, outside 0 to 13: it is the log2 of each side (9 "
         "9 "
         "is 512 x 512 pixels)",
         1},
        {"a relative output size past its range",
         "tint.qlm",
         {{"<filter v=\"blur\"/><parameters>",
           "<filter v=\"blur\"/><parameters><parameter><name v=\"outputsize\"/><relativeTo v=\"1\"/><paramValue>"
           "<constantValueInt2 v=\"13 0\"/></paramValue></parameter>"}},
         "painted",
         "Graph 'colour': node 3 sets the parameter \"outputsize\" to 13 0, outside -12 to 12: relative (relativeTo "
         "1), "
         "it is added to the log2 of the size it is relative to",
         1},
        {"a cell set on a filter that takes none",
         "tint.qlm",
         {{"<constantValueFloat1 v=\"2\"/></paramValue></parameter></parameters>",
           "<constantValueFloat1 v=\"2\"/></paramValue></parameter></parameters><paramsArrays><paramsArray><name "
           "v=\"curvealpha\"/><uid v=\"50\"/><paramsArrayCells/></paramsArray></paramsArrays>"}},
         "painted",
         "Graph 'colour': node 3 has the cell set 'curvealpha', which the filter 'blur' does not take: it takes no "
         "cells",
         1},
        {"an input bridge of a float input",
         "tint.qlm",
         {{"   <compNodes>\n", "   <paraminputs><paraminput><identifier v=\"amount\"/><uid v=\"50\"/><type "
                               "v=\"256\"/><defaultValue><constantValueFloat1 "
                               "v=\"0.5\"/></defaultValue><defaultWidget><name "
                               "v=\"\"/><options/></defaultWidget></paraminput></paraminputs>\n   <compNodes>\n"
                               "    <compNode><uid v=\"9\"/><compOutputs><compOutput><uid v=\"91\"/><comptype "
                               "v=\"2\"/></compOutput></compOutputs>"
                               "<compImplementation><compInputBridge><entry "
                               "v=\"50\"/><parameters/></compInputBridge></compImplementation></compNode>\n"}},
         "painted",
         "Graph 'colour': node 9 bridges the input 'amount' (entry 50) as an image, but it is an input of FLOAT1 "
         "values: an "
         "input bridge reads a COLOR or GRAYSCALE input",
         1},
        // Function graphs.
        {"a function node's data in another case",
         "ceramic.qlm",
         {{"<funcDatas>", "<funcdatas>"}, {"</funcDatas>", "</funcdatas>"}},
         "ceramic",
         "element 'funcdatas' is no element of 'paramNode', in graph 'glaze', node 1, parameter \"perpixel\", function "
         "node 1: "
         "did you mean 'funcDatas'?",
         1},
        {"a function node value of an unknown type",
         "ceramic.qlm",
         {{"<name v=\"__constant__\"/><constantValue><constantValueInt1 v=\"0\"/>",
           "<name v=\"__constant__\"/><constantValue><constantValueInt9 v=\"0\"/>"}},
         "ceramic",
         "element 'constantValueInt9' is no element of 'constantValue', in graph 'glaze', node 1, parameter "
         "\"perpixel\", "
         "function node 2: did you mean 'constantValueInt1', 'constantValueInt2', 'constantValueInt3' or "
         "'constantValueInt4'?",
         1},
        {"a misspelt root node",
         "ceramic.qlm",
         {{"<rootnode v=\"12\"/>", "<rootNode v=\"12\"/>"}},
         "ceramic",
         "element 'rootNode' is no element of 'dynamicValue', in graph 'glaze', node 1, parameter \"perpixel\": did "
         "you mean 'rootnode'?",
         1},
        {"a function input left unfed",
         "ceramic.qlm",
         {{"<connection><identifier v=\"a\"/><connRef v=\"2\"/></connection><connection><identifier v=\"b\"/><connRef "
           "v=\"4\"/></connection></connections><function v=\"mul\"/>",
           "<connection><identifier v=\"a\"/><connRef v=\"2\"/></connection></connections><function v=\"mul\"/>"}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": function node 5 ('mul') leaves its input \"b\" unfed: link a "
         "node into it (the inputs that may be left unfed say what they read in NODES.md)",
         1},
        {"a package function's input left unfed",
         "cooker/functions.qlm",
         {{"<connection><identifier v=\"b\"/><connRef v=\"1\"/></connection></connections><function v=\"add\"/>",
           "</connections><function v=\"add\"/>"}},
         "functions",
         "Function 'twice': function node 2 ('add') leaves its input \"b\" unfed: link a node into it (the inputs that "
         "may "
         "be left unfed say what they read in NODES.md)",
         1},
        {"a function graph without its root node",
         "ceramic.qlm",
         {{"<rootnode v=\"12\"/>", ""}},
         "ceramic",
         "Graph 'glaze': node 1, parameter \"perpixel\": the function graph has nodes but no root node: its rootnode "
         "names the node "
         "whose result it gives",
         1},
        // Packages of older formats, which the format updaters migrate first.
        {"an older package's text not well-formed",
         "ceramic.qlm",
         {{"1.1.0.202501", "1.1.0.202302"}, {"1.1.0.202501", "1.1.0.202302"}, {"</compNodes>", "</compNode>"}},
         "ceramic",
         "ceramic.qlm\" with the format updater \"Fix comments positions.\": Xml error (line=59, column=14): Opening "
         "and ending tag mismatch.",
         1},
        // Cells and FX-map values, read as a node's parameters.
        {"a gradient key of another type",
         "cooker/gradients.qlm",
         {{"<name v=\"value\"/><paramValue><constantValueFloat4 v=\"1 0 0 1\"/>",
           "<name v=\"value\"/><paramValue><constantValueFloat3 v=\"1 0 0\"/>"}},
         "gradients",
         "Graph 'gradients': node 2, cell set 'gradientrgba', cell 201 gives the parameter \"value\" a "
         "'constantValueFloat3', "
         "where it takes FLOAT4 ('constantValueFloat4')",
         1},
        {"a misspelt cell set",
         "cooker/gradients.qlm",
         {{"<name v=\"gradientrgba\"/>", "<name v=\"gradientrgb\"/>"}},
         "gradients",
         "Graph 'gradients': node 2 has the cell set 'gradientrgb', which the filter 'gradient' does not take: its "
         "cell sets are "
         "'gradientrgba'",
         1},
        {"a curve point's position of another type",
         "cooker/gradients.qlm",
         {{"<name v=\"position\"/><paramValue><constantValueFloat2 v=\"1 0.75\"/>",
           "<name v=\"position\"/><paramValue><constantValueFloat1 v=\"1\"/>"}},
         "gradients",
         "Graph 'gradients': node 5, cell set 'curveluminance', cell 501 gives the parameter \"position\" a "
         "'constantValueFloat1', where it takes FLOAT2 ('constantValueFloat2')",
         1},
        {"an FX-map entry of an unknown type",
         "cooker/fxmap.qlm",
         {{"<type v=\"markov2\"/>", "<type v=\"markov3\"/>"}, fxMapMaterial},
         "painted",
         "Graph 'fxmap': node 2, FX-map values 11 has the type 'markov3', which is no FX-map node type: the types are "
         "'paramset', 'markov2', 'markovn', 'addnode', 'passthrough'",
         1},
        {"an FX-map entry of the old kind written by its label",
         "cooker/fxmap.qlm",
         {{"<type v=\"paramset\"/>", "<type v=\"quadrant\"/>"}, fxMapMaterial},
         "painted",
         "Graph 'fxmap': node 2, FX-map values 13 has the type 'quadrant', which is no FX-map node type: 'quadrant' is "
         "the label of the type 'paramset', which a package names",
         1},
        {"an FX-map value's function input left unfed",
         "cooker/fxmap.qlm",
         {{"<connection><identifier v=\"b\"/><connRef v=\"2\"/></connection></connections><function v=\"add\"/>",
           "</connections><function v=\"add\"/>"},
          fxMapMaterial},
         "painted",
         "Graph 'dynamic': node 2, FX-map values 10 ('paramset'), parameter \"patternrotation\": function node 3 "
         "('add') "
         "leaves its input \"b\" unfed: link a node into it (the inputs that may be left unfed say what they read in "
         "NODES.md)",
         1},
        {"an FX-map pattern outside its choices",
         "cooker/fxmap.qlm",
         {{"<name v=\"patterntype\"/><paramValue><constantValueInt1 v=\"3\"/>",
           "<name v=\"patterntype\"/><paramValue><constantValueInt1 v=\"40\"/>"}},
         "fxmap",
         "Graph 'fxmap': node 2, FX-map values 13 ('paramset') sets the parameter \"patterntype\" to 40, which is none "
         "of its "
         "choices: 0 (null), 1 (image_entry), 2 (square)",
         1},
        // Only the pattern takes codes past its choices (its input images), no other choice of the values.
        {"an FX-map image filtering past its choices",
         "cooker/fxmap.qlm",
         {{"<name v=\"imagefiltering\"/><paramValue><constantValueInt1 v=\"2\"/>",
           "<name v=\"imagefiltering\"/><paramValue><constantValueInt1 v=\"300\"/>"}},
         "fxmap",
         "Graph 'fxmap': node 2, FX-map values 14 ('paramset') sets the parameter \"imagefiltering\" to 300, which "
         "is none of its choices: 0 (bilinearmipmaps), 1 (bilinear), 2 (nearest)",
         1},
        {"an FX-map link from an output its node lacks",
         "cooker/fxmap.qlm",
         {{"<identifier v=\"output1\"/><connRef v=\"21\"/>", "<identifier v=\"output5\"/><connRef v=\"21\"/>"}},
         "fxmap",
         "Graph 'fxmap': node 2, FX-map node 20 ('addnode') links node 21 from \"output5\", which is no output of the "
         "type 'addnode': did you mean 'output0', 'output1'?",
         1},
        {"a Multi-Switch's third output named by its number",
         "cooker/fxmap.qlm",
         {{"<identifier v=\"outputn\"/><connRef v=\"25\"/>", "<identifier v=\"output2\"/><connRef v=\"25\"/>"}},
         "fxmap",
         "Graph 'fxmap': node 2, FX-map node 22 ('markovn') links node 25 from \"output2\", which is no output of the "
         "type 'markovn': did you mean 'output0', 'output1', 'outputn'?",
         1},
        {"an FX-map node over values of another type",
         "cooker/fxmap.qlm",
         {{"<type v=\"markov2\"/><data v=\"11\"/>", "<type v=\"markov2\"/><data v=\"13\"/>"}},
         "fxmap",
         "Graph 'fxmap': node 2, FX-map node 21 ('markov2') takes the values 13, which are of the type 'paramset': a "
         "node takes values of its own type",
         1},
        // Resources.
        {"a texture_2d call's selector",
         "mdl_resources/textured.qlm",
         {{"<name v=\"selector\"/><type v=\"mdl::string\"/><value v=\"\"/>",
           "<name v=\"selector\"/><type v=\"mdl::string\"/><value v=\"R\"/>"}},
         "texture_call",
         "MDL Graph 'texture_call': node 1 gives the texture_2d call the selector 'R', which is not written: the "
         "texture is "
         "its whole image; leave the selector empty",
         1,
         "mdl_resources/mdl",
         nullptr,
         true},
        {"a 3D texture linked into a 2D texture's parameter",
         "mdl_resources/colour_spaces.qlm",
         {{"<type v=\"mdl::texture_2d\"/><value v=\"pkg:///grey_srgb\"/><mdl_operand_meta_data><accept_connection "
           "v=\"1\"/></mdl_operand_meta_data></mdloperandvalue></mdl_operands><is_exposed v=\"1\"/>",
           "<type v=\"mdl::texture_3d\"/><value v=\"pkg:///grey_srgb\"/><mdl_operand_meta_data><accept_connection "
           "v=\"1\"/></mdl_operand_meta_data></mdloperandvalue></mdl_operands><is_exposed v=\"1\"/>"}},
         "exposed_srgb",
         "MDL Graph 'exposed_srgb': node 99 links node 1 of type 'mdl::texture_3d' into 'map', but its parameter is of "
         "type 'mdl::texture_2d'",
         1,
         "mdl_resources/mdl",
         nullptr,
         true},
        {"a bitmap's colour space in the usage's spelling",
         "e2e/bitmap_slips/bitmap.qlm",
         {{"<format v=\"png\"/>", "<format v=\"png\"/><colorspace v=\"sRGB\"/>"}},
         "painted",
         "element 'colorspace' is no element of 'resource', in resource 'grey': did you mean 'colorSpace'?",
         1},
        // Folders.
        {"an element kind in another case",
         "tint.qlm",
         {{"<mdl_graph>", "<Mdl_graph>"}, {"</mdl_graph>", "</Mdl_graph>"}},
         "painted",
         "element 'Mdl_graph' is no element of 'content': did you mean 'mdl_graph'?",
         1},
        {"two graphs of one identifier",
         "plaster.qlm",
         {{"  </mdl_graph>\n",
           "  </mdl_graph>\n  <mdl_graph><identifier v=\"plaster\"/><uid v=\"9\"/><nodes/></mdl_graph>\n"}},
         "plaster",
         "Package: the mdl_graph 'plaster' and the mdl_graph 'plaster' have one identifier: each element of a folder "
         "needs one of its "
         "own, as 'pkg:///plaster' names one",
         1},
        // MDL graphs and their nodes.
        {"an MDL node's connection list misspelt",
         "tint.qlm",
         {{"<uid v=\"2\"/><connections><connection><identifier v=\"tint\"/><connRef v=\"1\"/><connRefOutput "
           "v=\"11\"/></connection></connections>",
           "<uid v=\"2\"/><connection><connection><identifier v=\"tint\"/><connRef v=\"1\"/><connRefOutput "
           "v=\"11\"/></connection></connection>"}},
         "painted",
         "element 'connection' is no element of 'mdl_node', in MDL graph 'painted', node 2: did you mean "
         "'connections'?",
         1},
        {"a misspelt exposure",
         "plaster.qlm",
         {{"<is_exposed v=\"1\"/>", "<isExposed v=\"1\"/>"}},
         "plaster",
         "element 'isExposed' is no element of 'mdl_node_implementation_constant', in MDL graph 'plaster', node 1: did "
         "you mean 'is_exposed'?",
         1},
        {"a misspelt annotation",
         "plaster.qlm",
         {{"<mdl_annotation><mdl_path v=\"mdl::anno::display_name(string)\"/>",
           "<mdl_anotation><mdl_path v=\"mdl::anno::display_name(string)\"/>"},
          {"</mdl_annotation><mdl_annotation><mdl_path v=\"mdl::anno::description",
           "</mdl_anotation><mdl_annotation><mdl_path v=\"mdl::anno::description"}},
         "plaster",
         "element 'mdl_anotation' is no element of 'mdl_annotations', in MDL graph 'plaster': did you mean "
         "'mdl_annotation'?",
         1},
        {"a second annotation list",
         "plaster.qlm",
         {{"<mdl_annotations>", "<mdl_annotations/><mdl_annotations>"}},
         "plaster",
         "element 'mdl_annotations' is given twice in 'mdl_graph', in MDL graph 'plaster': each element is read once, "
         "and the second "
         "copy would be lost",
         1},
        {"an operand in another case",
         "plaster.qlm",
         {{"<mdloperandvalue><name v=\"thin_walled\"/>", "<mdlOperandValue><name v=\"thin_walled\"/>"},
          {"</mdl_operand_meta_data></mdloperandvalue></mdl_operands></mdl_node_implementation_mdl_instance></"
           "mdl_node_implementation>\n    </mdl_node>\n   </nodes>",
           "</mdl_operand_meta_data></mdlOperandValue></mdl_operands></mdl_node_implementation_mdl_instance></"
           "mdl_node_implementation>\n    </mdl_node>\n   </nodes>"}},
         "plaster",
         "element 'mdlOperandValue' is no element of 'mdl_operands', in MDL graph 'plaster', node 5: did you mean "
         "'mdloperandvalue'?",
         1},
        // Values of an instanced compositing graph's inputs.
        {"an instance value in another case",
         "tint.qlm",
         {{"<qlm_parameters/>",
           "<qlm_parameters><parameter><name v=\"x\"/><value><Float1 v=\"1\"/></value></parameter></qlm_parameters>"}},
         "painted",
         "element 'Float1' is no element of 'value', in MDL graph 'painted', node 1, parameter \"x\": did you mean "
         "'float1'?",
         1},
        {"an instance value written as a parameter's",
         "tint.qlm",
         {{"<qlm_parameters/>", "<qlm_parameters><parameter><name v=\"x\"/><value><constantValueFloat1 "
                                "v=\"1\"/></value></parameter></qlm_parameters>"}},
         "painted",
         "element 'constantValueFloat1' is no element of 'value', in MDL graph 'painted', node 1, parameter \"x\": it "
         "holds "
         "'bool', 'int1', 'int2', 'int3', 'int4', 'float1', 'float2', 'float3', 'float4' and 'string'",
         1},
        {"a misspelt MDL graph instance path",
         "plaster.qlm",
         {{"  </mdl_graph>\n", "  </mdl_graph>\n  <mdl_graph><identifier v=\"outer\"/><uid "
                               "v=\"9\"/><nodes><mdl_node><uid v=\"1\"/><mdl_node_implementation>"
                               "<mdl_node_implementation_mdl_graph_instance><path "
                               "v=\"pkg:///plastr\"/><mdl_operands/></mdl_node_implementation_mdl_graph_instance>"
                               "</mdl_node_implementation></mdl_node></nodes><outputs><mdl_output><nodeuid "
                               "v=\"1\"/></mdl_output></outputs></mdl_graph>\n"}},
         "outer",
         "MDL Graph 'outer': node 1 instances the MDL graph 'pkg:///plastr', which no open package holds: the "
         "package's MDL "
         "graphs are 'pkg:///plaster', 'pkg:///outer'",
         1},
        {"an array constructor's elements with a gap",
         "mdl_export/materials.qlm",
         {{"<identifier v=\"element:2\"/><connRef v=\"15\"/>", "<identifier v=\"element:3\"/><connRef v=\"15\"/>"}},
         "shared_weight",
         "MDL Graph 'shared_weight': node 11 links into 'element:3' but not into 'element:2': an array constructor's "
         "inputs are "
         "its elements in order, each fed",
         1,
         "mdl_export/mdl"},
        {"an instance value given twice",
         "tint.qlm",
         {{"<qlm_parameters/>",
           "<qlm_parameters><parameter><name v=\"x\"/><value><float1 v=\"1\"/></value></parameter><parameter>"
           "<name v=\"x\"/><value><float1 v=\"2\"/></value></parameter></qlm_parameters>"}},
         "painted",
         "MDL Graph 'painted': node 1 gives the input 'x' two values: an input takes one",
         1},
        // MDL type names.
        {"a type name in another case",
         "plaster.qlm",
         {{"<type v=\"mdl::color\"/><value v=\"0.85;0.82;0.76\"/>",
           "<type v=\"mdl::Color\"/><value v=\"0.85;0.82;0.76\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 1 has the operand 'tint' of type 'mdl::Color', which is no MDL type: did you mean "
         "'mdl::color'?",
         1},
        // A struct operand of a float type would be written as the float's default.
        {"a struct written for a float",
         "plaster.qlm",
         {{"<mdloperandvalue><name v=\"roughness\"/><type v=\"mdl::float\"/><value v=\"0.6\"/>"
           "<mdl_operand_meta_data><accept_connection v=\"1\"/></mdl_operand_meta_data></mdloperandvalue>",
           "<mdloperandstruct><name v=\"roughness\"/><type v=\"mdl::float\"/><members><mdloperandvalue><name "
           "v=\"a\"/><type v=\"mdl::float\"/><value v=\"0.6\"/></mdloperandvalue></members></mdloperandstruct>"}},
         "plaster",
         "MDL Graph 'plaster': node 2 has the operand 'roughness' of type 'mdl::float' written as a struct, which no "
         "value of that type is",
         1},
        {"a type name of another language",
         "plaster.qlm",
         {{"<type v=\"mdl::float\"/><value v=\"0.6\"/>", "<type v=\"mdl::integer\"/><value v=\"0.6\"/>"}},
         "plaster",
         "MDL Graph 'plaster': node 2 has the operand 'roughness' of type 'mdl::integer', which is no MDL type",
         1},
        {"a misspelt type of an instance's operand",
         "tint.qlm",
         {{"<mdl_operands><mdloperandvalue><name v=\"tint\"/>",
           "<mdl_operands><mdloperandvalue><name v=\"roughness\"/><type v=\"mdl::flaot\"/><value "
           "v=\"0.5\"/></mdloperandvalue><mdloperandvalue><name v=\"tint\"/>"}},
         "painted",
         "MDL Graph 'painted': node 2 has the operand 'roughness' of type 'mdl::flaot', which is no MDL type: did you "
         "mean 'mdl::float'?",
         1},
        {"an emission's intensity mode", "tint.qlm", emissionOfPower, "painted", "", 0},
        // Inputs left unlinked: a parameter without a default is refused, one with a default
        // keeps it (a material's default is no all-zero material).
        {"a file texture without its texture",
         "mdl_export/mapped.qlm",
         {{"<uid v=\"2\"/><connections><connection><identifier v=\"texture\"/><connRef v=\"1\"/></connection>"
           "</connections>",
           "<uid v=\"2\"/>"}},
         "mapped",
         "MDL Graph 'mapped': node 2 leaves the parameter 'texture' (of type 'mdl::texture_2d') without a value, and "
         "it has no default: link a node into it or give it a value",
         1,
         "mdl_export/mdl",
         nullptr,
         true},
        {"a struct field the struct lacks",
         "mdl_export/mapped.qlm",
         {{"<name v=\"tint\"/><type v=\"mdl::color\"/></mdl_node_implementation_selector>",
           "<name v=\"monochrome\"/><type v=\"mdl::color\"/></mdl_node_implementation_selector>"}},
         "mapped",
         "MDL Graph 'mapped': node 3 selects the field 'monochrome' of 'mdl::base::texture_return', which has no such "
         "field: its fields are 'tint', 'mono'",
         1,
         "mdl_export/mdl",
         nullptr,
         true},
        {"a material-typed argument left unconnected",
         "mdl_export/layered.qlm",
         {},
         "cut",
         "",
         0,
         "mdl_export/mdl",
         "= layering_0_add_cutout\\(base: layering_0_matte_base\\(tint: color\\(0\\.6f, 0\\.3f, 0\\.2f\\)\\), "
         "cutout: 0\\.25f\\);"},
        {"an optional input left unlinked", "tint.qlm", filterNode("distance", "mask"), "painted", "", 0},
        {"a curve exposed without its input",
         "tint.qlm",
         {filterNode("curve", nullptr)[0],
          filterNode("curve", nullptr)[1],
          {"<filter v=\"curve\"/><parameters/>",
           "<filter v=\"curve\"/><parameters><parameter><name v=\"exposecurve\"/><paramValue><constantValueBool "
           "v=\"1\"/></paramValue></parameter></parameters>"}},
         "painted",
         "",
         0},
        {"a shuffle channel taken from its unlinked second input",
         "tint.qlm",
         {filterNode("shuffle", "input1")[0],
          filterNode("shuffle", "input1")[1],
          {"<filter v=\"shuffle\"/><parameters/>",
           "<filter v=\"shuffle\"/><parameters><parameter><name v=\"channelblue\"/><paramValue><constantValueInt1 "
           "v=\"6\"/></paramValue></parameter></parameters>"}},
         "painted",
         "Graph 'colour': node 3 leaves the input \"input2\" of the filter 'shuffle' unlinked, which it reads: link a "
         "node into it (the inputs that may be left unlinked say what they read in NODES.md)",
         1},
        {"a node no output reads left unlinked",
         "tint.qlm",
         {{"   </compNodes>",
           "    <compNode><uid v=\"5\"/><compOutputs><compOutput><uid v=\"51\"/><comptype v=\"1\"/></compOutput>"
           "</compOutputs><compImplementation><compFilter><filter v=\"blur\"/><parameters/></compFilter>"
           "</compImplementation></compNode>\n   </compNodes>"}},
         "painted",
         "",
         0},
        // Sizes, formats and cells of the compositing part.
        {"a size mode outside the modes",
         "tint.qlm",
         {{"<name v=\"outputsize\"/><relativeTo v=\"0\"/>", "<name v=\"outputsize\"/><relativeTo v=\"3\"/>"}},
         "painted",
         "Graph 'colour' gives the parameter \"outputsize\" the relativeTo 3, which is no size mode: 0 (set), 1 "
         "(relative to the parent graph), 2 (relative to the input)",
         1},
        {"a gradient key without its value",
         "tint.qlm",
         {filterNode("gradient", "input1")[0],
          filterNode("gradient", "input1")[1],
          {"<filter v=\"gradient\"/><parameters/>",
           "<filter v=\"gradient\"/><parameters/><paramsArrays><paramsArray><name v=\"gradientrgba\"/><uid "
           "v=\"200\"/><paramsArrayCells><paramsArrayCell><uid v=\"201\"/><parameters><parameter><name "
           "v=\"position\"/><paramValue><constantValueFloat1 v=\"0\"/></paramValue></parameter></parameters>"
           "</paramsArrayCell></paramsArrayCells></paramsArray></paramsArrays>"}},
         "painted",
         "Graph 'colour': node 3, cell set 'gradientrgba', cell 201 gives no \"value\", which has no default: a cell "
         "gives each of 'value', 'position'",
         1},
        {"versions in single quotes",
         "tint.qlm",
         {{"<formatVersion v=\"1.1.0.202501\"/>", "<formatVersion v='1.1.0.202501'/>"},
          {"<updaterVersion v=\"1.1.0.202501\"/>", "<updaterVersion v='1.1.0.202501'/>"}},
         "painted",
         "",
         0},
        // Instances of compositing graphs.
        {"an MDL instance's value of another type",
         "e2e/qlm_instances/instances.qlm",
         {{"<name v=\"amount\"/><value><float1 v=\"0.75\"/>", "<name v=\"amount\"/><value><float2 v=\"0.75 0\"/>"}},
         "surface_material",
         "MDL Graph 'surface_material': node 2 gives the input 'amount' of the compositing graph 'pkg:///surface' a "
         "'float2', where it takes FLOAT1 ('float1')",
         1,
         "e2e/qlm_instances/mdl",
         nullptr,
         true},
        {"an image bridged into an input of values",
         "e2e/qlm_instances/instances.qlm",
         {{"<local_identifier v=\"$1\"/><identifier v=\"pattern\"/>",
           "<local_identifier v=\"$1\"/><identifier v=\"amount\"/>"}},
         "surface_material",
         "MDL Graph 'surface_material': node 2 bridges an image into the input 'amount' of the compositing graph "
         "'pkg:///surface', an input of FLOAT1 values: an input bridging feeds a COLOR or GRAYSCALE input",
         1,
         "e2e/qlm_instances/mdl",
         nullptr,
         true},
        {"a graph input's default of another type",
         "e2e/qlm_instances/instances.qlm",
         {{"<type v=\"256\"/><defaultValue><constantValueFloat1 v=\"0.25\"/>",
           "<type v=\"16\"/><defaultValue><constantValueFloat1 v=\"0.25\"/>"}},
         "surface_material",
         "Graph 'surface': its input 'amount' of type INTEGER1 has the default 'constantValueFloat1', where it takes "
         "'constantValueInt1'",
         1,
         "e2e/qlm_instances/mdl",
         nullptr,
         true},
        {"an instance value of an image input",
         "e2e/qlm_instances/instances.qlm",
         {{"<qlm_parameters><parameter><name v=\"amount\"/>",
           "<qlm_parameters><parameter><name v=\"pattern\"/><value><float4 v=\"1 0 0 1\"/></value></parameter>"
           "<parameter><name v=\"amount\"/>"}},
         "surface_material",
         "MDL Graph 'surface_material': node 2 gives the image input 'pattern' of the compositing graph "
         "'pkg:///surface' a value ('float4'): bridge an image into it with input_bridgings",
         1,
         "e2e/qlm_instances/mdl",
         nullptr,
         true},
        {"an instance value of another type", "e2e/qlm_instances/instances.qlm",
         referenceInstanced({"<name v=\"amount\"/><paramValue><constantValueFloat1 v=\"0.75\"/>",
                             "<name v=\"amount\"/><paramValue><constantValueInt1 v=\"1\"/>"}),
         "surface_material",
         "Graph 'reference': node 2, instance of 'pkg:///surface', gives the parameter \"amount\" a "
         "'constantValueInt1', where it takes FLOAT1 ('constantValueFloat1')",
         1, "e2e/qlm_instances/mdl", nullptr, true},
        {"an instance bridging an output its graph lacks", "e2e/qlm_instances/instances.qlm",
         referenceInstanced({"<outputBridging><uid v=\"24\"/><identifier v=\"sheen\"/>",
                             "<outputBridging><uid v=\"24\"/><identifier v=\"shine\"/>"}),
         "surface_material",
         "Graph 'reference': node 2, instance of 'pkg:///surface', bridges the output 'shine', which the graph does "
         "not have: its outputs are 'basecolor', 'normal', 'roughness', 'sheen'",
         1, "e2e/qlm_instances/mdl", nullptr, true},
        {"an instance bridging under a uid none of its outputs has", "e2e/qlm_instances/instances.qlm",
         referenceInstanced({"<outputBridging><uid v=\"24\"/><identifier v=\"sheen\"/>",
                             "<outputBridging><uid v=\"42\"/><identifier v=\"sheen\"/>"}),
         "surface_material",
         "Graph 'reference': node 2, instance of 'pkg:///surface', bridges the output 'sheen' under the uid 42, which "
         "is none of the node's outputs (compOutputs): 21, 22, 23, 24",
         1, "e2e/qlm_instances/mdl", nullptr, true},
        // Outputs and fields fed by nothing, which would read zeros.
        {"a graph output's bridge without its link",
         "forms.qlm",
         {{"<connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\"4\"/><connRefOutput "
           "v=\"41\"/></connection></connections>",
           ""}},
         "stamped",
         "Graph 'stamp': node 6, the output bridge of 'label', leaves its input \"inputNodeOutput\" unlinked, which "
         "gives the output its image: link the node the output shows into it",
         1},
        {"a graph output without its bridge",
         "e2e/bridgings/bridged.qlm",
         {{"    <compNode>\n     <uid v=\"8\"/>\n     <connections><connection><identifier "
           "v=\"inputNodeOutput\"/><connRef "
           "v=\"4\"/><connRefOutput v=\"41\"/></connection></connections>\n     <compImplementation><compOutputBridge>"
           "<output v=\"603\"/></compOutputBridge></compImplementation>\n    </compNode>\n",
           ""}},
         "plate",
         "MDL Graph 'plate': node 1 instances the QLM graph 'pkg:///maps', which has no rendered result: its output "
         "'cutout' (uid 603) has no output bridge node: a compOutputBridge node naming the output feeds it",
         1},
        {"a selector of nothing",
         "forms.qlm",
         {{"<connections><connection><identifier v=\"input\"/><connRef v=\"3\"/></connection></connections>", ""}},
         "stamped",
         "MDL Graph 'stamped': node 4 leaves its input 'input' unlinked, from which it selects the field 'mono' of a "
         "'mdl::base::texture_return': link a node that returns the struct into it",
         1},
        // A graph instanced in another whose pixel processor samples what it is given.
        {"a sampling processor in an instanced graph",
         "e2e/bridgings/sampled.qlm",
         {},
         "sampled",
         "",
         0,
         nullptr,
         "qlm_graph_output_sampled_1_lum\\.png"},
        // Exposed parameters' names are MDL identifiers.
        {"an exposed parameter named by a reserved word", "tint.qlm", exposedAs("color"), "painted",
         "MDL Graph 'painted': node 5 exposes the parameter 'color', which is no MDL identifier (an ASCII letter, then "
         "letters, digits and '_', no reserved word such as 'color' or 'material'): rename the operand, as 'p_color'",
         1},
        {"an exposed parameter's name with a space", "tint.qlm", exposedAs("flake density"), "painted",
         "MDL Graph 'painted': node 5 exposes the parameter 'flake density', which is no MDL identifier (an ASCII "
         "letter, then letters, digits and '_', no reserved word such as 'color' or 'material'): rename the operand, "
         "as 'flake_density'",
         1},
        // An instance value of an input the graph takes only when it is cooked.
        {"an instance value of an input fixed when cooking",
         "ceramic.qlm",
         {computedChoice("get_integer1", "<constantValueString v=\"mode\"/>"),
          modeInput("16", "<constantValueInt1 v=\"0\"/>"),
          {"<qlm_parameters/>",
           "<qlm_parameters><parameter><name v=\"mode\"/><value><int1 v=\"5\"/></value></parameter></qlm_parameters>"}},
         "ceramic",
         "MDL Graph 'ceramic': node 1 gives the input 'mode' of the QLM graph 'pkg:///glaze' a value other than its "
         "default, where the graph takes the input's default when it is cooked, for the parameter \"blendingmode\": an "
         "instance cannot change it (set the input's default in the graph, or give the instance the default)",
         1},
        {"an instance value of such an input at its default",
         "ceramic.qlm",
         {computedChoice("get_integer1", "<constantValueString v=\"mode\"/>"),
          modeInput("16", "<constantValueInt1 v=\"0\"/>"),
          {"<qlm_parameters/>",
           "<qlm_parameters><parameter><name v=\"mode\"/><value><int1 v=\"0\"/></value></parameter></qlm_parameters>"}},
         "ceramic",
         "",
         0},
        {"an MDL graph's output naming a node it lacks",
         "tint.qlm",
         {{"<mdl_output><nodeuid v=\"4\"/>", "<mdl_output><nodeuid v=\"9\"/>"}},
         "painted",
         "MDL Graph 'painted': its output (mdl_output) names the node 9 as its root, which the graph does not have: "
         "its "
         "nodes are 1, 2, 3, 4",
         1},
        // Files and paths as other tools write them.
        {"a BMP of ImageMagick's default header (V4) for a bitmap",
         "e2e/bitmap_slips/bitmap.qlm",
         {{"resources/grey.png", "resources/grey-v4.bmp"}},
         "painted",
         "",
         0,
         nullptr,
         nullptr,
         true},
        {"a misspelt path of a compositing graph's instance",
         "tint.qlm",
         {{"<path v=\"pkg:///colour\"/>", "<path v=\"pkg:///colr\"/>"}},
         "painted",
         "MDL Graph 'painted': node 1 instances the QLM graph 'pkg:///colr', which has no rendered result: the graph "
         "is "
         "not found: the package's compositing graphs are 'pkg:///colour'",
         1},
    };
    // The common parameters of the tint example's instance, each as written and what is said.
    const struct
    {
        // Becomes the row's name as it is. These names are literals, so they need no string kept
        // for them.
        const char* name;
        // The content put between the opening and closing element of the instance's common
        // parameters; it may hold more than one parameter, as in the row with two output sizes.
        // The sizes are log2 values, so the accepted 6 6 is 64 x 64 pixels, and the refused -1 and
        // 14 lie just outside the range of 0 to 13 on either side.
        const char* written;
        // Decides two things at once, the message to look for and the exit code: any text here
        // means that the run must fail.
        const char* said; // after "node 1 "; empty when nothing is
    } commonParameters[] = {
        {"a common parameter as written",
         "<parameter><name v=\"$outputsize\"/><value><int2 v=\"6 6\"/></value></parameter>", ""},
        {"a common parameter in another case",
         "<parameter><name v=\"$outputSize\"/><value><int2 v=\"6 6\"/></value></parameter>",
         "gives the common parameter '$outputSize', which is none: did you mean '$outputsize'?"},
        {"a common parameter without its $",
         "<parameter><name v=\"outputsize\"/><value><int2 v=\"6 6\"/></value></parameter>",
         "gives the common parameter 'outputsize', which is none: did you mean '$outputsize'?"},
        {"a common parameter no graph has", "<parameter><name v=\"$seed\"/><value><int1 v=\"3\"/></value></parameter>",
         "gives the common parameter '$seed', which is none: the common parameters are '$outputsize', '$pixelsize', "
         "'$randomseed'"},
        {"a negative output size", "<parameter><name v=\"$outputsize\"/><value><int2 v=\"-1 -1\"/></value></parameter>",
         "sets the common parameter '$outputsize' to -1 -1, outside 0 to 13: it is the log2 of each side (9 9 is 512 x "
         "512 pixels)"},
        {"an output size past the largest",
         "<parameter><name v=\"$outputsize\"/><value><int2 v=\"14 14\"/></value></parameter>",
         "sets the common parameter '$outputsize' to 14 14, outside 0 to 13: it is the log2 of each side (9 9 is 512 x "
         "512 pixels)"},
        {"an output size in pixels",
         "<parameter><name v=\"$outputsize\"/><value><int2 v=\"512 512\"/></value></parameter>",
         "sets the common parameter '$outputsize' to 512 512, outside 0 to 13: it is the log2 of each side (9 9 is 512 "
         "x 512 pixels)"},
        {"an output size of one number",
         "<parameter><name v=\"$outputsize\"/><value><int1 v=\"6\"/></value></parameter>",
         "gives the common parameter '$outputsize' a 'int1', where it takes INTEGER2 ('int2')"},
        {"a second output size",
         "<parameter><name v=\"$outputsize\"/><value><int2 v=\"6 6\"/></value></parameter><parameter><name "
         "v=\"$outputsize\"/><value><int2 v=\"8 8\"/></value></parameter>",
         "gives the common parameter '$outputsize' two values: it takes one"},
    };
    // Keeps the made-up messages and names alive while the rows point into them. A list does not
    // move its elements when it grows, so a reference taken from emplace_back stays valid through
    // later ones. The second loop needs this, as it still holds the name when it adds the message;
    // in a vector that second addition could move the first string away.
    std::list<QByteArray> texts;
    // Each entry becomes a row on the tint example, whose node 1 is the instance of the
    // compositing graph that carries the common parameters.
    for (const auto& common : commonParameters) {
        // "gives the common parameter ..." gets "MDL Graph 'painted': node 1 " put before it. The
        // beginning matters below, where it marks the message as the export's. With nothing to
        // say, an empty QByteArray is stored: its constData() points to an empty string and not to
        // null, so the check of the first character further down may read it.
        const QByteArray& line =
            texts.emplace_back(*common.said ? "MDL Graph 'painted': node 1 " + QByteArray(common.said) : QByteArray());
        // The edit swaps the empty element for a filled one, so the example has to write it in the
        // short, self-closing form. The pointer taken from the stored string is valid as long as
        // that string is not changed.
        rows.push_back({common.name,
                        "tint.qlm",
                        {{"<qlm_common_parameters/>",
                          "<qlm_common_parameters>" + QByteArray(common.written) + "</qlm_common_parameters>"}},
                        "painted",
                        line.constData(),
                        *common.said ? 1 : 0});
    }
    // Every filter with an image input that must be linked, left without a link into it (and
    // with a link into another of its inputs where it has one).
    const struct
    {
        // Set in place of the blur of node 3 by filterNode(), without any parameter, so each
        // filter is tried with its defaults. That matters where a parameter decides which inputs
        // are read, as the shuffle's channels do.
        const char* filter;
        // Null where the input under test is to be the sole concern and the node gets no link at
        // all. Otherwise it names another input of the filter, which shows that one link does not
        // satisfy the check for the rest.
        const char* linked;
        // The input the message has to name. For "distance" it is "mask" and not "source": a row
        // above links only the mask and exports without a word, so the source may be left out and
        // the mask may not.
        const char* unlinked;
    } requiredInputs[] = {
        {"blend", "source", "destination"},
        {"blur", nullptr, "input1"},
        {"curve", nullptr, "input1"},
        {"directionalwarp", "input1", "inputintensity"},
        {"dirmotionblur", nullptr, "input1"},
        {"distance", "source", "mask"},
        {"dyngradient", "input1", "input2"},
        {"emboss", "input1", "inputgradient"},
        {"gradient", nullptr, "input1"},
        {"grayscaleconversion", nullptr, "input1"},
        {"hsl", nullptr, "input1"},
        {"levels", nullptr, "input1"},
        {"motionblur", "input1", "inputgradient"},
        {"normal", nullptr, "input1"},
        {"passthrough", nullptr, "input"},
        {"sharpen", nullptr, "input1"},
        {"shuffle", nullptr, "input1"},
        {"transformation", nullptr, "input1"},
        {"warp", "input1", "inputgradient"},
    };
    // A filter that gains an input it must have needs an entry here; the name, the edits and the
    // message of its row follow from the three strings.
    for (const auto& required : requiredInputs) {
        // Names the filter and the input, as in "a blend without its destination", so a failure
        // can be told from those of the other filters in the table.
        const QByteArray& name =
            texts.emplace_back("a " + QByteArray(required.filter) + " without its " + QByteArray(required.unlinked));
        // The message names node 3 of "colour", the node filterNode() changes. It begins with
        // "Graph" and not "MDL Graph", so the slip counts as one found while the package is read,
        // and the stricter checks for the run's last word apply to it.
        const QByteArray& line = texts.emplace_back(
            "Graph 'colour': node 3 leaves the input \"" + QByteArray(required.unlinked) + "\" of the filter '" +
            QByteArray(required.filter) +
            "' unlinked, which it reads: link a node into it (the inputs that may be left unlinked say what they read "
            "in NODES.md)");
        // filterNode() takes the null of `linked` as it stands, and the exit code is 1 throughout,
        // as none of these nodes may be cooked.
        rows.push_back({name.constData(), "tint.qlm", filterNode(required.filter, required.linked), "painted",
                        line.constData(), 1});
    }
    // Written-out and made-up rows are run by the same steps. The checks that differ are chosen by
    // the row's fields: the message, its beginning, the exit code and the pattern.
    for (const ValueSlip& row : rows) {
        // SCOPED_TRACE copies the text into its message, so a name that points into the kept
        // strings is handled the same way as a literal.
        SCOPED_TRACE(row.name);
        // Made anew for each row, so the output folder and the unpacked MDLE looked at below can
        // only come from this row's run.
        const VornikSandbox sandbox;
        // The example in its own place. It is read from there in both cases below, and its file
        // name is also the name of the edited copy.
        const QFileInfo source(example(row.example));
        // With its folder, the fixture is first copied whole, then the edited text is written over
        // the package in the copy: for "e2e/qlm_instances/instances.qlm" the folder
        // e2e/qlm_instances is copied and instances.qlm in it replaced. Files the package names by
        // relative path are then found beside it. Other packages are written alone at the top of
        // the sandbox.
        const QString package =
            row.withItsFolder
                ? slippedInto(source.filePath(),
                              sandbox.copyData(QFileInfo(QLatin1String(row.example)).path()) + '/' + source.fileName(),
                              row.edits)
                : slipped(sandbox, row.example, row.edits);
        // Stops the whole test when an edit no longer matches its example. For a row that expects
        // no message this is vital, since the unchanged example would export and the row would
        // pass without having tried anything.
        ASSERT_FALSE(package.isEmpty());
        // The same action for each row, as the test is about what a package says and not about the
        // roads it is exported by.
        QStringList arguments{QStringLiteral("qlm-graph-export-mdle"),
                              package,
                              QStringLiteral("--qlm-graph-url"),
                              QLatin1String(row.graph),
                              QStringLiteral("--od"),
                              QStringLiteral("out")};
        // Added only for packages that use modules of their own. Rows on the plain examples run
        // without a root folder.
        if (row.mdlRoot)
            arguments << QStringLiteral("--mdl-root-dir")
                      << QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QLatin1String(row.mdlRoot));
        // Every check below reads this one result, so a row costs a single run of the program.
        const RunResult result = sandbox.run(arguments);
        // Checked first and without stopping, so that a run which wrongly succeeds or fails still
        // shows what it said through the checks that follow.
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out.toStdString();
        // A slip that the reading of the package refuses is the run's last word, as an error
        // (the MDL rows are refused by the export, after the package is read).
        if (row.exitCode != 0 && !QLatin1String(row.line).startsWith(QLatin1String("MDL Graph"))) {
            // A message of the reader must be the last warning or error, at the level of an error.
            // A later line would mean that the run went on with a package it had refused, or that
            // it covered the cause with a more general failure.
            const QString last = VornikTest::lastWarningOrError(result);
            // Both conditions are tested on the same line: a warning with the right text is not
            // enough, nor is an error with another text. The text may stand anywhere in the line,
            // as some rows give no more than its telling part.
            EXPECT_TRUE(last.startsWith(QLatin1String("[ERROR]")) && last.contains(QLatin1String(row.line)))
                << last.toStdString() << "\nin\n" << result.out.toStdString();
            // The refusal belongs in the run's ordinary log. Text in `err` would mean that
            // something had been reported past it.
            EXPECT_EQ(result.err, QString()) << result.err.toStdString();
        }
        // With a message, exactly one line may hold it, so a slip reported by the reader and again
        // by the export fails the row. Without one, the exporter must give no warning. Warnings of
        // other channels are not looked at in that case, so such a row does not claim that the run
        // was silent.
        if (*row.line)
            EXPECT_EQ(VornikTest::linesWith(result, QLatin1String(row.line)).size(), 1) << row.line << " in\n" << result.out.toStdString();
        else
            EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[WARNING][MDLE Exporter]")), QStringList()) << result.out.toStdString();
        // A slip that is refused must leave nothing behind, not even an empty folder that could be
        // taken for a finished export. A slip that is only warned of must still give its output.
        EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).exists(), row.exitCode == 0);
        // For the rows whose point is what gets written and not what is said. A run that succeeds
        // without a message could still have put a wrong default into the material.
        if (row.written) {
            // The name is the package's, an underscore and the graph's: ceramic.qlm with the graph
            // "ceramic" gives ceramic_ceramic.mdle. Joining them as they stand works for names
            // made of letters, digits and underscores; a hyphen in the file's name would come out
            // as an underscore and would have to be replaced here as well.
            const QString mdle = QDir(sandbox.path(QStringLiteral("out")))
                                     .filePath(QFileInfo(package).completeBaseName() + '_' + row.graph + ".mdle");
            // An MDLE is a zip archive, so its module has to be unpacked before it can be read. An
            // empty list means that the archive is not there or holds nothing, and the search
            // below would then only report a pattern that was not found.
            ASSERT_FALSE(unzip(mdle, sandbox.path(QStringLiteral("mdle"))).isEmpty()) << mdle.toStdString();
            // main.mdl is the module that holds the exported material. It is decoded from UTF-8
            // because the pattern is matched against a QString.
            const QString module =
                QString::fromUtf8(VornikTest::fileBytes(sandbox.path(QStringLiteral("mdle/main.mdl"))));
            // Text around the match is free to change. In the row on layered.qlm the pattern asks
            // for the base's declared default, matte_base with the tint 0.6, 0.3, 0.2, as the
            // argument the package leaves open.
            EXPECT_TRUE(module.contains(QRegularExpression(QLatin1String(row.written)))) << row.written << " in\n"
                                                                                         << module.toStdString();
        }
    }
}

// A material-typed parameter left unconnected keeps its declared default in the preset too, as
// the parameter's default of the written material: never an all-zero material.
TEST(PackageSlips, aMaterialParameterLeftUnconnectedKeepsItsDefaultInThePreset)
{
    // The package is used as it is, without an edit or a copy. Nothing but the output goes into
    // the sandbox.
    const VornikSandbox sandbox;
    // Base for the two absolute paths below, the package and the folder of its modules, which both
    // lie in the test data.
    const QDir data(QString::fromStdString(VornikTest::dataDir()));
    // The same package and graph as the MDLE row on layered.qlm in the test above. The two actions
    // write the material in different forms, and each has to fill the open argument by itself.
    const RunResult result =
        sandbox.run({QStringLiteral("qlm-graph-export-preset"), data.filePath(QStringLiteral("mdl_export/layered.qlm")),
                     QStringLiteral("--qlm-graph-url"), QStringLiteral("cut"), QStringLiteral("--mdl-root-dir"),
                     data.filePath(QStringLiteral("mdl_export/mdl")), QStringLiteral("--od"), QStringLiteral("out")});
    // Asserted, since without a finished run there is no preset to read.
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    // No warning on any channel: the argument is left open on purpose and its parameter has a
    // default, so there is nothing to tell the user.
    EXPECT_TRUE(VornikTest::linesWith(result, QStringLiteral("[WARNING]")).isEmpty()) << result.out.toStdString();
    // The preset is named after the graph, not after the package as the MDLE is: "cut" gives
    // cut_preset.mdl.
    const QByteArray preset = VornikTest::fileBytes(sandbox.path(QStringLiteral("out/cut_preset.mdl")));
    // The default appears as a call of the module's own matte_base with its tint written out. The
    // MDLE row expects the same values, 0.6, 0.3 and 0.2, under the name the function has inside
    // that archive.
    EXPECT_TRUE(preset.contains("material base = ::layering::matte_base(tint: color(0.6f, 0.3f, 0.2f)),"))
        << preset.toStdString();
    // An empty bsdf() is what a material filled with zeros would hold. The check above could still
    // pass if such a material were written somewhere else in the file, so it is ruled out by
    // itself.
    EXPECT_FALSE(preset.contains("bsdf()")) << preset.toStdString();
}

// An emission's intensity mode, of the built-in enum the runtime declares itself, is written as given.
TEST(PackageSlips, anEmissionsIntensityModeIsWrittenAsGiven)
{
    // The row on the same edits in the test above shows that the run exits 0 without an exporter
    // warning. This test opens the result, as a mode that fell back to its default would pass
    // there.
    const VornikSandbox sandbox;
    // The edits add node 7, a material_emission with the intensity 2;2;2 and the mode 1, and link
    // it into the "emission" of node 3. Without that link the new node would not be part of the
    // exported material.
    const QString package = slipped(sandbox, "tint.qlm", emissionOfPower);
    ASSERT_FALSE(package.isEmpty());
    // Exported as an MDLE, whose main module shows the finished call with each argument by name.
    const RunResult result =
        sandbox.run({QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"),
                     QStringLiteral("painted"), QStringLiteral("--od"), QStringLiteral("out")});
    // Asserted before the archive is opened, so a failed run shows its own output and not an
    // archive that could not be unpacked.
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    // The name joins the edited copy's, tint, and the graph's, painted. An empty list of unpacked
    // files ends the test before a module is read that is not there.
    ASSERT_FALSE(
        unzip(sandbox.path(QStringLiteral("out/tint_painted.mdle")), sandbox.path(QStringLiteral("mdle"))).isEmpty());
    // Follows each value from the package to MDL. The stored mode 1 comes out as the enum's name
    // intensity_power, and 2;2;2 as a color of three floats. The package gives no edf, so that
    // argument is written as the empty edf(). A mode written as a number or left at its default
    // would not match.
    EXPECT_TRUE(
        VornikTest::fileBytes(sandbox.path(QStringLiteral("mdle/main.mdl")))
            .contains("material_emission(emission: edf(), intensity: color(2.0f, 2.0f, 2.0f), mode: intensity_power)"));
}

// A bitmap the package names but the cook cannot read fails the run, naming the file, its graph
// and its node, with the slip where one explains it: never a blank texture written as the
// package's.
TEST(PackageSlips, aBitmapThatCannotBeReadFailsTheRun)
{
    // Each row changes nothing but the path of the one bitmap, so the four messages can be
    // compared: they differ in the hint given after the path, or in the step that failed.
    const struct
    {
        // A short name of the slip for the trace, as the paths of two rows differ by a single
        // letter.
        const char* name;
        // Put in wherever the package says resources/grey.png, the path of the file that is really
        // there. "gray" for "grey" names no file, a backslash or a capital letter makes a path
        // that works on some systems, and notes.png is a file with the wrong content.
        const char* path; // the resource's file path as the package writes it
        // A part of the message, in which "dir" in angle brackets stands for the folder of the
        // copied fixture. That folder is known only once the sandbox is made. The last row has no
        // path, as its file is found and fails when it is decoded.
        const char* line;
    } rows[] = {
        {"a missing file", "resources/gray.png", "File Path: <dir>/resources/gray.png From Graph: pkg:///colour"},
        {"a backslash between folders", "resources\\grey.png",
         "File Path: <dir>/resources\\grey.png (its folders are separated by '\\': write '/')"},
        {"a name of another case", "resources/Grey.png",
         "File Path: <dir>/resources/Grey.png (names are told apart by case: the folder holds 'grey.png')"},
        {"a text file named .png", "resources/notes.png", "Can't decode bitmap: Url: pkg:///grey"},
    };
    // The fixture is copied again for each row, so a path changed for one of them does not reach
    // the next.
    for (const auto& row : rows) {
        // The expected text alone would not say which slip was tried, as two rows expect the same
        // words up to the file's name.
        SCOPED_TRACE(row.name);
        // Also the place of the output folder, whose absence is checked at the end of the row.
        const VornikSandbox sandbox;
        // The whole folder is needed, because the package names its bitmap by a path relative to
        // itself. The grey.png in it is also what the hint about upper and lower case finds.
        const QString folder = sandbox.copyData(QStringLiteral("e2e/bitmap_slips"));
        // Made for each row although only the last one names it. In the others it is one more file
        // in the folder, and the hint about case still has to pick out grey.png.
        QFile notes(folder + QStringLiteral("/resources/notes.png"));
        // Plain text under the name of an image: the file exists and can be opened, so the failure
        // has to come from decoding it. The check ensures that something was written, as an empty
        // file would be another case.
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("not an image\n") > 0);
        // Closing flushes the text to disk. The program runs as a process of its own and would
        // otherwise find an empty file.
        notes.close();
        // Edited where it lies in the copied folder, not written elsewhere, so that its relative
        // paths go on leading to the resources.
        const QString package = folder + QStringLiteral("/bitmap.qlm");
        // The replacement is taken literally, so the backslash of the second row reaches the
        // package as a single character.
        ASSERT_TRUE(replaceInFile(package, "resources/grey.png", row.path));
        // No root folder is given, since this package needs no modules of its own.
        const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"),
                                              QStringLiteral("painted"), QStringLiteral("--od"), QStringLiteral("out")});
        // The bitmap is an input of the material, so the run must not go on without it and exit 0
        // with a texture that only looks like the package's.
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        // The real folder is filled in, so the path is compared in full and a message naming the
        // file in some other folder would not pass. A row without the placeholder is left as it
        // is.
        const QString line = QString::fromLatin1(row.line).replace(QStringLiteral("<dir>"), folder);
        // Two conditions on one line: it holds the cause and it is the exporter's error for node 1
        // of "painted", the instance that needed the bitmap. The cause may be given on other lines
        // as well, which this filter leaves aside.
        const QStringList named = VornikTest::linesWith(result, line).filter(QStringLiteral("[ERROR][MDLE Exporter]MDL Graph 'painted': node 1"));
        // One such error, not none and not two. None would mean that the exporter failed without
        // passing the cause on, leaving the user to find it in the cook's lines.
        EXPECT_EQ(named.size(), 1) << line.toStdString() << " in\n" << result.out.toStdString();
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("Node: 1")).size(), 2) << result.out.toStdString();
        // Without this a run could report the bitmap and still leave an MDLE with a blank texture
        // behind.
        EXPECT_FALSE(QDir(sandbox.path(QStringLiteral("out"))).exists());
    }
}

// A bitmap's declared colour space gives its textures their gamma, on every road a texture
// takes (an exposed constant, an operand, a texture_2d call, the name a call is given): a known
// name in any case is that name, an unknown one fails the run rather than pass for linear.
TEST(PackageSlips, aBitmapsColourSpaceIsAKnownNameInAnyCase)
{
    // Each entry is a graph of the same package that reaches the same bitmap in another way: by an
    // exposed constant, an operand, a texture call or the name given to a call. A way that did not
    // look at the declared colour space would show up under its own graph.
    const struct
    {
        // Given to the action, quoted in the message and part of the archive's name, so one string
        // serves all three.
        const char* graph;
        // Differs from graph to graph, and the message must give the right one. It is compared as
        // part of the text, so an error that blames another node is not counted.
        int node; // the node that refers to the texture
    } roads[] = {{"exposed_srgb", 1}, {"operand_srgb", 99}, {"call_srgb", 1}, {"name_srgb", 3}};
    // Each graph is run with both spellings. The package says "sRGB": "srgb" differs from it only
    // in case and must be taken as the same name, while "sRBG" has two letters exchanged and must
    // fail. The second value of the pair is the exit code and, further down, the number of error
    // lines as well.
    for (const auto& road : roads)
        for (const auto& [space, exitCode] : {std::pair{"srgb", 0}, std::pair{"sRBG", 1}}) {
            // Holds the graph and the spelling, since neither says by itself which of the runs
            // failed.
            SCOPED_TRACE(std::string(road.graph) + " " + space);
            // One for each pair, so the package edited for one spelling is not edited again for
            // the next.
            const VornikSandbox sandbox;
            // Copied whole, as the package needs the bitmap and the modules that lie beside it.
            const QString folder = sandbox.copyData(QStringLiteral("mdl_resources"));
            // The file's base name returns in the name of the archive, which is colour_spaces_ and
            // the graph.
            const QString package = folder + QStringLiteral("/colour_spaces.qlm");
            // The identifier and the uid are part of the searched text, so only the resource
            // "grey_srgb" is changed and other bitmaps keep the colour space they declare. The
            // text has to agree with the fixture to the letter, because replaceInFile() returns
            // true without a match too. If the fixture is laid out in another way, the runs with
            // "sRBG" fail, as they would find a package that is still valid.
            ASSERT_TRUE(replaceInFile(
                package, "<identifier v=\"grey_srgb\"/><uid v=\"10\"/><type v=\"bitmap\"/><colorSpace v=\"sRGB\"/>",
                "<identifier v=\"grey_srgb\"/><uid v=\"10\"/><type v=\"bitmap\"/><colorSpace v=\"" + QByteArray(space) +
                    "\"/>"));
            // The modules are taken from the copied folder, not from the test data, so package and
            // modules belong to the same copy.
            const RunResult result =
                sandbox.run({QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"),
                             QLatin1String(road.graph), QStringLiteral("--mdl-root-dir"),
                             folder + QStringLiteral("/mdl"), QStringLiteral("--od"), QStringLiteral("out")});
            // 1 for the unknown name: it must not be read as a linear image, which would export
            // without a word and give the material wrong colours.
            EXPECT_EQ(result.exitCode, exitCode) << result.out.toStdString();
            // The number of matching lines is the exit code itself: a failing run says it once, a
            // run that succeeds not at all. %1 is filled with the graph and %2 with the node, so
            // the line expected for "operand_srgb" speaks of node 99.
            EXPECT_EQ(
                VornikTest::linesWith(
                    result, QStringLiteral("MDL Graph '%1': node %2 refers to the texture 'pkg:///grey_srgb', whose "
                                           "bitmap declares the colour space 'sRBG', which is no known colour space")
                                .arg(QLatin1String(road.graph))
                                .arg(road.node))
                    .size(),
                exitCode)
                << result.out.toStdString();
            // Only the accepted spelling leaves something to open. For the other one the checks
            // above have already said all there is.
            if (exitCode == 0) {
                // Asserted, so that the search below reads a module that was really unpacked by
                // this run.
                ASSERT_FALSE(
                    unzip(sandbox.path(QStringLiteral("out/colour_spaces_%1.mdle").arg(QLatin1String(road.graph))),
                          sandbox.path(QStringLiteral("mdle")))
                        .isEmpty());
                // Exporting is not enough: the other case has to be understood as sRGB. A name
                // that was accepted but not recognised would leave the texture without this gamma.
                EXPECT_TRUE(
                    VornikTest::fileBytes(sandbox.path(QStringLiteral("mdle/main.mdl"))).contains("gamma_srgb"));
            }
        }
}
