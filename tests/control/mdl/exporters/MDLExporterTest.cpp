// The exporters over the fixture packages of tests/data/mdl_export with the evaluator
// component: the material requests they build, their message trees and the module paths.

#include "core/messages/Msg.h"
#include "control/mdl/exporters/MDLEMaterialRequest.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/exporters/ExporterLogDelegate.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "control/mdl/exporters/MDLGraphExportData.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/values/MDLData.h"
#include "tests/export/EvaluationTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace EvaluationTest;
using Dyx::MDLDataControl::MDLExporter;
using Dyx::MDLDataControl::MDLGraphExportData;
using Dyx::MDLDataControl::ScopedPushQLMARExporterLogDelegate;

// Comparable form of an exposed parameter: the owning call is replaced by the uid of its node, so
// expected lists can be written as plain literals.
struct Entry
{
    // The name the exposed parameter gets, which may differ from the argument it feeds: in
    // shared_weight, "shade" feeds the argument "tint" of node 4.
    std::string name;
    std::string argumentName;
    bool enforceUniform;
    // The node whose call receives the argument.
    unsigned int owner;

    // Compares all four fields; the vector comparisons in the tests rely on it, so a wrong owner
    // or uniform flag fails them as surely as a wrong name.
    friend bool operator==(const Entry&, const Entry&) = default;
    // GoogleTest finds this by argument lookup and uses it in failure texts. {"roughness",
    // "roughness", true, 10} prints as "roughness->10.roughness uniform".
    friend void PrintTo(const Entry& e, std::ostream* out)
    {
        *out << e.name << "->" << e.owner << "." << e.argumentName << (e.enforceUniform ? " uniform" : "");
    }
};

// Gives each test the evaluated graphs of materials.qlm, an output folder of its own, and helpers
// that turn exporter results into plain values.
class MDLExporterTest : public EvaluationFixture
{
protected:
    void SetUp() override
    {
        EvaluationFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so its failure has
        // to be checked here before loading anything more.
        if (!HasFatalFailure()) {
            ASSERT_TRUE(loadEvaluation(QStringLiteral("materials.qlm")));
        }
    }

    Zelk::IRay::Context* sdkContext() const { return context->sdkContext; }

    // The node of the graph whose evaluator answers that call; 0 when none does.
    unsigned int ownerOf(MDLGraphController* graph, const std::shared_ptr<Zelk::IRay::DefinitionInstance>& call) const
    {
        // Calls are matched by pointer, not by content, so two nodes with equal arguments stay
        // distinct. The null check on the call keeps a node whose evaluator has no instance from
        // matching a parameter without an owner.
        for (auto* controller : graph->getNodeControllers())
            if (const auto found = evaluator(graph, controller->getUid()); found && call
                && found->getDefinitionInstance(std::string()) == call)
                return controller->getUid();
        return 0;
    }

    // A template because the request's list and the package record's list both pass through it.
    // The order of the list is kept, since the tests check order as well as content.
    template <class List>
    std::vector<Entry> entries(MDLGraphController* graph, const List& parameters) const
    {
        std::vector<Entry> result;
        for (const Zelk::IRay::ExposedParameter& parameter : parameters)
            result.push_back({parameter.name, parameter.argumentName, parameter.enforceUniform, ownerOf(graph, parameter.owner)});
        return result;
    }

    // Names only, in list order and with duplicates kept, so that the tests can check both the
    // position and the absence of an annotation.
    static std::vector<std::string> annotationNames(const Zelk::IRay::AnnotationList& annotations)
    {
        std::vector<std::string> names;
        for (const auto& annotation : annotations)
            names.push_back(annotation.name);
        return names;
    }

    // Orders start at 0, so -1 stands for a parameter without one and cannot be mistaken for the
    // first place.
    static int uiOrder(const Zelk::IRay::ExposedParameter& parameter) { return parameter.displayOrder.value_or(-1); }

    // Created with the fixture object, hence fresh for each test, and removed with it. The tests
    // that list the folder depend on it starting empty.
    QTemporaryDir output;
};

// Checks the order, owner and uniform flag of each entry, and that the request carries neither
// annotations nor display orders, unlike the package record tested below.
TEST_F(MDLExporterTest, mdleRequestTakesExposedConstantsBreadthFirstWithoutAnnotations)
{
    struct Case
    {
        const char* graph;
        std::vector<Entry> expected;
    };
    // plastic_basic: the root's inputs are tint (through a dot), roughness, weight (not
    // exposed) and coats, so tint is met one level later. shared_weight: w feeds mix 3
    // twice (directly and through a dot: one entry per input), the layer 4 and mix 15
    // through the dot; a selector and an array constructor lie between them and the root.
    const Case cases[] = {
        {"plastic_basic",
         {{"roughness", "roughness", true, 10}, {"coats", "coats", true, 10}, {"tint", "tint", false, 10}}},
        {"shared_weight",
         {{"shade", "tint", false, 4}, {"w", "a", false, 3}, {"w", "b", false, 3}, {"w", "weight", false, 4}, {"w", "a", false, 15},
          {"finish", "f", true, 9},
          {"steps", "steps", false, 9}}},
        {"constructed", {{"albedo", "tint", false, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        MDLGraphController* graph = mdlController(c.graph);
        ASSERT_NE(graph, nullptr);
        const auto root = evaluator(graph, graph->getRootNodeController()->getUid());
        ASSERT_NE(root, nullptr);
        // The request is built from the root's evaluated instance, so the wait has to come before
        // the walk.
        Dyx::ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(root);
        Dyx::MDLDataControl::ExposedParameterSearch search;
        const Zelk::IRay::MaterialToGenerate request = Dyx::MDLDataControl::makeMaterialToGenerate(root, search);
        // The streamed text is evaluated only when the expectation fails, which is exactly when
        // the failure is set; dereferencing it here is therefore never done on an empty value.
        EXPECT_FALSE(search.failure) << search.failure->toStdString();
        EXPECT_TRUE(search.skipped.isEmpty()) << search.skipped.join('\n').toStdString();
        EXPECT_EQ(request.name, c.graph);
        EXPECT_EQ(request.instance, root->getDefinitionInstance(std::string()));
        EXPECT_TRUE(request.annotations.empty());
        EXPECT_EQ(entries(graph, request.exposedParameters), c.expected);
        for (const auto& parameter : request.exposedParameters)
            EXPECT_TRUE(parameter.annotations.empty() && !parameter.displayOrder) << parameter.name;
    }
}

// For the same graph the MDLE walk yields roughness, coats, tint. Here tint moves ahead of coats
// because it is a graph input, and the three get the display orders 0, 1 and 2.
TEST_F(MDLExporterTest, packageRecordSortsParametersByUiOrderAndCarriesAnnotations)
{
    MDLGraphController* graph = mdlController("plastic_basic");
    ASSERT_NE(graph, nullptr);
    const MDLGraphExportData record(MDLGraphExportData::GraphBox(graph->getGraph().get()), context);
    ASSERT_NE(record.rootEvaluator, nullptr);
    // Graph inputs first in the inputs' order (roughness, tint), then coats in walk order.
    EXPECT_EQ(entries(graph, record.parameters),
              (std::vector<Entry>{{"roughness", "roughness", true, 10}, {"tint", "tint", false, 10}, {"coats", "coats", true, 10}}));
    std::vector<int> orders;
    for (const auto& parameter : record.parameters)
        orders.push_back(uiOrder(parameter));
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2}));
    // The constant's annotations in list order; the display order is the number above, its
    // annotation made when the module declares the parameter.
    const auto parameterAnnotations = annotationNames(record.parameters.front().annotations);
    // The range of three taken below would run past the end of a shorter list, so this has to stop
    // the test rather than just report.
    ASSERT_GE(parameterAnnotations.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(parameterAnnotations.begin(), parameterAnnotations.begin() + 3),
              (std::vector<std::string>{"mdl::anno::display_name(string)", "mdl::anno::description(string)",
                                        "mdl::anno::hard_range(float,float)"}));
    // The order travels as a number in the record; an annotation here as well would state it
    // twice.
    EXPECT_EQ(std::count(parameterAnnotations.begin(), parameterAnnotations.end(), "mdl::anno::ui_order(int)"), 0);
    const auto names = annotationNames(record.annotations);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "mdl::anno::display_name(string)");
    EXPECT_EQ(names[1], "mdl::anno::description(string)");
    EXPECT_EQ(record.annotations.front().arguments.front().value->toString(), "Basic Plastic");
}

// Display orders count names, not entries: the four entries of w share order 1, so shade follows
// with 2 rather than 5.
TEST_F(MDLExporterTest, packageRecordGivesAllPairsOfAnInputConstantItsOrder)
{
    // Inputs: finish, w. The walk meets shade, w, finish, steps; w feeds four inputs of three nodes.
    MDLGraphController* graph = mdlController("shared_weight");
    ASSERT_NE(graph, nullptr);
    const MDLGraphExportData record(MDLGraphExportData::GraphBox(graph->getGraph().get()), context);
    std::vector<std::pair<std::string, int>> order;
    for (const auto& parameter : record.parameters)
        order.emplace_back(parameter.name, uiOrder(parameter));
    EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>{
                         {"finish", 0}, {"w", 1}, {"w", 1}, {"w", 1}, {"w", 1}, {"shade", 2}, {"steps", 3}}));
    EXPECT_EQ(record.search.evaluators.size(), 7u);
    // The module declares "w" with its first entry's annotations: the later entries carry
    // only the display order.
    std::vector<std::vector<std::string>> wAnnotations;
    // Filtering keeps the record's order, so index 0 is the first w entry, the one that must carry
    // the annotations.
    for (const auto& parameter : record.parameters)
        if (parameter.name == "w")
            wAnnotations.push_back(annotationNames(parameter.annotations));
    ASSERT_EQ(wAnnotations.size(), 4u);
    EXPECT_FALSE(wAnnotations[0].empty());
    for (std::size_t i = 1; i < wAnnotations.size(); ++i)
        EXPECT_TRUE(wAnnotations[i].empty()) << i;
}

// A missing root is no error for the record: it leaves the evaluator null and the parameters empty
// but still reads the graph's annotations. The MDLE export refuses the same graph with "missing
// root node".
TEST_F(MDLExporterTest, packageRecordOfAGraphWithoutRootHasOnlyAnnotations)
{
    MDLGraphController* graph = mdlController("no_root");
    ASSERT_NE(graph, nullptr);
    const MDLGraphExportData record(MDLGraphExportData::GraphBox(graph->getGraph().get()), context);
    EXPECT_EQ(record.rootEvaluator, nullptr);
    EXPECT_TRUE(record.parameters.isEmpty());
    EXPECT_FALSE(record.annotations.empty());
}

TEST_F(MDLExporterTest, packageRecordLetsItsEvaluatorsGoOnlyWhenTheyHandOverWhatTheyHold)
{
    // Calls, constants and dots: the record keeps the root's instance and every parameter's
    // call, which the module is made of, without the evaluators.
    MDLGraphController* plastic = mdlController("plastic_basic");
    ASSERT_NE(plastic, nullptr);
    MDLGraphExportData record(MDLGraphExportData::GraphBox(plastic->getGraph().get()), context);
    ASSERT_NE(record.instance, nullptr);
    ASSERT_FALSE(record.parameters.isEmpty());
    EXPECT_FALSE(record.failure) << record.failure->toStdString();
    // On success the calls move into record.held, and both the root evaluator and the evaluators
    // gathered by the search are dropped. The checks below need this to have happened, hence the
    // assertion.
    ASSERT_TRUE(record.releaseEvaluators());
    EXPECT_EQ(record.rootEvaluator, nullptr);
    EXPECT_TRUE(record.search.evaluators.empty());
    // Looks for the very same instance by pointer; an equal call built anew would not count as
    // held.
    const auto holds = [&record](const std::shared_ptr<Zelk::IRay::DefinitionInstance>& call) {
        return std::any_of(record.held.calls.begin(), record.held.calls.end(),
                           [&call](const std::shared_ptr<Zelk::IRay::DefinitionInstance>& held) { return held == call; });
    };
    EXPECT_TRUE(holds(record.instance));
    for (const auto& parameter : record.parameters)
        EXPECT_TRUE(holds(parameter.owner)) << parameter.name;

    // An instance of another graph evaluates that graph in a context of its own, which it
    // cannot hand over: the evaluators stay.
    MDLGraphController* instanced = mdlController("instanced");
    ASSERT_NE(instanced, nullptr);
    MDLGraphExportData kept(MDLGraphExportData::GraphBox(instanced->getGraph().get()), context);
    ASSERT_NE(kept.rootEvaluator, nullptr);
    // The release is all or nothing: when it is refused, the root evaluator stays and nothing has
    // been put into held, so the record can be used as before.
    EXPECT_FALSE(kept.releaseEvaluators());
    EXPECT_NE(kept.rootEvaluator, nullptr);
    EXPECT_TRUE(kept.held.calls.empty());
    EXPECT_TRUE(kept.held.resources.empty());
}

// Follows the order of a release: evaluators first, then the parameters, then the calls. Each of
// these holds references, so leaving one out would keep calls alive.
TEST_F(MDLExporterTest, packageRecordLetsItsCallsGoOnceRead)
{
    // Without a texture nothing of the record's calls outlives the release: the wrappers and
    // their elements go, not just the record's references (a call holding a texture stays:
    // MaterialTextureTest).
    MDLGraphController* plastic = mdlController("plastic_basic");
    ASSERT_NE(plastic, nullptr);
    MDLGraphExportData record(MDLGraphExportData::GraphBox(plastic->getGraph().get()), context);
    ASSERT_TRUE(record.releaseEvaluators());
    // Weak references observe the calls without owning them; shared ones would keep every call
    // alive and make the last check fail.
    std::vector<std::weak_ptr<Zelk::IRay::DefinitionInstance>> calls(record.held.calls.begin(), record.held.calls.end());
    calls.emplace_back(record.instance);
    // Each parameter refers to its owner's call, so the list is emptied before the calls are
    // released.
    record.parameters.clear();
    record.releaseCalls();
    EXPECT_EQ(record.instance, nullptr);
    EXPECT_TRUE(record.held.calls.empty());
    // An expired pointer means that no owner is left anywhere, which is stronger than the record's
    // own members being empty.
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const auto& call) { return call.expired(); }));
}

// Runs refused, failed and successful exports through one exporter, to show which of them leave a
// message tree and that a new tree replaces the last one.
TEST_F(MDLExporterTest, mdleMessageTreeRecordsEachExportAlone)
{
    MDLExporter exporter(sdkContext());
    const QString file = output.filePath(QStringLiteral("out.mdle"));

    // Refused before the export starts: its line goes to the log, not to a message tree.
    const auto refusals = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("refusals"), Zelk::Core::Msg::Error);
    {
        // Refusals never reach getMessages(), so the log channel is the only place to read them.
        // The block ends before the real exports, whose lines would otherwise be collected too.
        const ScopedPushQLMARExporterLogDelegate collect(refusals, QStringLiteral("MDLE Exporter"));
        EXPECT_FALSE(exporter.exportMDLE(mdlController("plastic_basic"), QString()));
        EXPECT_FALSE(exporter.exportMDLE(nullptr, file));
    }
    EXPECT_TRUE(exporter.getMessages().isEmpty());
    // One line for each refused call, in call order. The first names the graph since it has no
    // path, the second names the file since it has no graph.
    ASSERT_EQ(refusals->children.size(), 2);
    EXPECT_EQ(refusals->children.front()->text,
              QStringLiteral("Failed to export 'plastic_basic' : no file path was given"));
    EXPECT_EQ(refusals->children.back()->text, "Failed to export to " + file + " : no MDL graph was given");

    // This export gets past the argument checks, so it does leave a tree: a root named after the
    // graph, of type Error, with the reason as its single child.
    EXPECT_FALSE(exporter.exportMDLE(mdlController("no_root"), file));
    ASSERT_EQ(exporter.getMessages().size(), 1);
    const auto failed = exporter.getMessages().front();
    EXPECT_EQ(failed->text, QStringLiteral("no_root"));
    EXPECT_EQ(failed->type, Zelk::Core::Msg::Error);
    ASSERT_EQ(failed->children.size(), 1);
    EXPECT_EQ(failed->children.front()->text, "Failed to export 'no_root' to " + file + " : missing root node");
    EXPECT_EQ(failed->children.front()->type, Zelk::Core::Msg::Error);

    ASSERT_TRUE(exporter.exportMDLE(mdlController("plastic_basic"), file));
    // Still one tree after the second export: the failed one before it has been replaced, not
    // added to.
    ASSERT_EQ(exporter.getMessages().size(), 1);
    const auto written = exporter.getMessages().front();
    EXPECT_EQ(written->text, QStringLiteral("plastic_basic"));
    // The root is a Notice on success, while its closing child is Important; the two types are set
    // independently.
    EXPECT_EQ(written->type, Zelk::Core::Msg::Notice);
    ASSERT_FALSE(written->children.isEmpty());
    EXPECT_EQ(written->children.back()->text, "Successfully exported 'plastic_basic' to " + file);
    EXPECT_EQ(written->children.back()->type, Zelk::Core::Msg::Important);
    // Hidden entries are listed too, so any leftover working file would show up, from this export
    // or from the failed one before it.
    EXPECT_EQ(QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"out.mdle"});

    // The runtime loads the file by its path; its material is "main".
    auto* runtime = dynamic_cast<Zelk::IRay::IRayContext*>(sdkContext());
    ASSERT_NE(runtime, nullptr);
    {
        // The guard has a block of its own, so the transaction it holds is finished with before
        // the material is looked up.
        const auto transaction = Zelk::IRay::TransactionGuard::ofCurrentScope(runtime);
        ASSERT_TRUE(transaction);
        // Negative results are errors; zero and above count as loaded, hence the comparison
        // instead of a check for 0.
        ASSERT_GE(runtime->getImpexpApi()->load_module(transaction.get(), file.toUtf8().constData()), 0);
    }
    // Each slash becomes "::", so a file /tmp/q/out.mdle gives "mdl::tmp::q::out.mdle::main". The
    // leading slash supplies the separator after "mdl", and the file extension stays in the name.
    const std::string main = "mdl" + QString(file).replace(QLatin1Char('/'), QStringLiteral("::")).toStdString() + "::main";
    EXPECT_NE(Zelk::IRay::MaterialDefinitionMgr(sdkContext()).getMaterialDefinition(main), nullptr) << main;
}

// Exports a package whose requested file name is no valid module name, and checks that the path
// reported back, the closing message and the file on disk all agree on the corrected one.
TEST_F(MDLExporterTest, packageExportMessageTreeAndNormalisedPath)
{
    MDLExporter exporter(sdkContext());
    // Starts with a value no export would produce, so the later comparison proves that the call
    // wrote the path.
    QString exportedPath = QStringLiteral("unchanged");
    // Finds a loaded package by its identifier and returns an empty box when none matches. It
    // reads the manager at each call, so the package has to be loaded before it is asked for.
    const auto package = [this](const QString& name) {
        for (const auto& box : manager->getPackages())
            if (QString::fromStdString(box->identifier.value()) == name)
                return box;
        return MDLExporter::PackageBox();
    };

    ASSERT_TRUE(loadEvaluation(QStringLiteral("3-tone set.qlm")));
    ASSERT_TRUE(exporter.exportMDLPackage(exportedPath, package(QStringLiteral("3-tone set")),
                                          output.filePath(QStringLiteral("3 tone-b.old.mdl"))));
    // "3 tone-b.old.mdl" is cut at its first dot to "3 tone-b", the space and the hyphen become
    // "_", and the leading digit calls for the "module_" prefix.
    EXPECT_EQ(exportedPath, output.filePath(QStringLiteral("module_3_tone_b.mdl")));
    ASSERT_EQ(exporter.getMessages().size(), 1);
    const auto root = exporter.getMessages().front();
    EXPECT_EQ(root->text, QStringLiteral("3-tone set"));
    EXPECT_EQ(root->type, Zelk::Core::Msg::Notice);
    ASSERT_FALSE(root->children.isEmpty());
    EXPECT_EQ(root->children.back()->text, "Export succeed to '" + exportedPath + "'");
    EXPECT_EQ(QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("module_3_tone_b.mdl")});

    // Without a context nothing is tried and nothing is recorded.
    MDLExporter detached(nullptr);
    EXPECT_FALSE(detached.exportMDLPackage(exportedPath, package(QStringLiteral("3-tone set")), output.filePath("x.mdl")));
    EXPECT_TRUE(detached.getMessages().isEmpty());
    // A refused export leaves the caller's path alone: it still holds the result of the export
    // above.
    EXPECT_EQ(exportedPath, output.filePath(QStringLiteral("module_3_tone_b.mdl")));
}

// Checks that graphs in nested folders are found, and that paths are folder names joined by
// slashes without the package's own name.
TEST_F(MDLExporterTest, graphsAreCollectedDepthFirstWithTheirFolderPaths)
{
    MDLExporter::PackageBox materials;
    for (const auto& box : manager->getPackages())
        if (box->identifier.value() == "materials")
            materials = box;
    std::vector<std::string> paths;
    for (const auto& graph : MDLExporter::collectMDLGraphs(materials))
        paths.push_back(MDLExporter::getObjectPath(MDLExporter::ObjectBox(graph.get())));
    ASSERT_FALSE(paths.empty());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "library/coloured_matte"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "finishes/lacquer/glossy"), paths.end());
    // Vector iterators compare by position, so this says that a graph inside the library folder
    // comes before the one at the package's top level.
    EXPECT_LT(std::find(paths.begin(), paths.end(), "library/coloured_matte"),
              std::find(paths.begin(), paths.end(), "instanced"));
    // An empty box is accepted and gives an empty path.
    EXPECT_EQ(MDLExporter::getObjectPath(MDLExporter::ObjectBox()), "");
    EXPECT_EQ(MDLExporter::getPackageModuleName(materials), QStringLiteral("materials"));
}

// Uses static and free functions only, so it needs neither the fixture nor a context.
TEST(MDLExporterNames, modulePathsAndResultTexts)
{
    // Relative inputs are resolved against the current folder, so the expected names are made
    // absolute in the same way; a subfolder such as "dir/" is kept.
    const QString dir = QDir::current().absolutePath();
    // The folder stays as given while the base name is cut at its first dot, trimmed and cleaned.
    // "..mdl" leaves no name at all and becomes "module_unnamed"; "_a--b" loses its leading "_"
    // before the prefix is added, giving "module_a_b" with a single "_".
    const std::pair<QString, QString> paths[] = {
        {"2tone.mdl", "module_2tone.mdl"},
        {"my mat-b.mdl", "my_mat_b.mdl"},
        // A run of characters that are no letters or digits, "_" among them, becomes one "_".
        {"a--b  c.qlm", "a_b_c.mdl"},
        {"a__b-.mdl", "a_b_.mdl"},
        {"dir/name.old.mdl", "dir/name.mdl"},
        {" padded .mdl", "padded.mdl"},
        {"plain.txt", "plain.mdl"},
        // Names that would leave the folder or are no identifiers.
        {"dir/..mdl", "dir/module_unnamed.mdl"},
        {"shader.mdl", "module_shader.mdl"},
        {"_a--b.mdl", "module_a_b.mdl"},
    };
    for (const auto& [in, out] : paths)
        EXPECT_EQ(MDLExporter::makeMDLModuleFilePath(in), QDir(dir).absoluteFilePath(out)) << in.toStdString();

    // Codes 3 and 7 share the text "Unknown error", so the text alone does not identify a code.
    const std::pair<int, const char*> codes[] = {{1, "IRay export API not found"},
                                                 {2, "Invalid MDL module path"},
                                                 {3, "Unknown error"},
                                                 {4, "Fail to instanciate IRay data"},
                                                 {5, "Fail to identify IRay exposed parameters"},
                                                 {6, "Export Failed"},
                                                 {7, "Unknown error"}};
    for (const auto& [code, text] : codes)
        EXPECT_EQ(MDLExporter::getResultText(code), QLatin1String(text)) << code;

    // Unlike a module path, a material name is not cut at a dot: ".v2" survives as "_v2". The
    // prefix for names that cannot stand alone is "material_" instead of "module_".
    EXPECT_EQ(Zelk::IRay::toMaterialName("finishes_wood-grain.v2"), "finishes_wood_grain_v2");
    EXPECT_EQ(Zelk::IRay::toMaterialName("my plastic_3"), "my_plastic_3");
    EXPECT_EQ(Zelk::IRay::toMaterialName("shader"), "material_shader");
    EXPECT_EQ(Zelk::IRay::toMaterialName(""), "material_unnamed");
    EXPECT_EQ(Zelk::IRay::toMaterialName("../x"), "material_x");
    // A name that is too long keeps its first 183 characters, followed by "_" and a 16-character
    // suffix, 200 in all. The suffix is compared literally, so a change in how it is made fails
    // here.
    EXPECT_EQ(Zelk::IRay::toMaterialName(std::string(300, 'w')), std::string(183, 'w') + "_264469fdda7a8ac9");
}

} // namespace
