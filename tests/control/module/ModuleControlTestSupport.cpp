/*
 * Builds the data the module controller tests run on and turns what they record into values that
 * can be compared. Plug-in descriptions go into the module manager, and the chain graph's nodes
 * refer to them by the same path constants. The graph is put together from the operands up with
 * setters that keep no history, then registered as an open package, after which the command list
 * is emptied. What is recorded from then on comes from the test and can be cut into undo steps.
 */
#include "ModuleControlTestSupport.h"

#include "package/content/Content.h"
#include "package/content/ContentFactories.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

using namespace Dyx::MDLData::Content;

namespace ModuleControlTest {

namespace {

// Depth first in content order: a group's content is searched before the elements that follow the
// group, and the first match wins.
MDLGraph* findGraph(const Zelk::Data::ContainerListBase& content, const std::string& identifier)
{
    for (Zelk::Data::BaseObject* element : content) {
        if (auto* graph = dynamic_cast<MDLGraph*>(element); graph && graph->identifier.value() == identifier)
            return graph;
        if (auto* group = dynamic_cast<Zelk::QLMData::Content::Group*>(element))
            if (MDLGraph* found = findGraph(group->content, identifier))
                return found;
    }
    return nullptr;
}

using Zelk::Module::Type;

std::shared_ptr<Zelk::Module::PropertyDesc> property(const std::string& name, Type type)
{
    return std::make_shared<Zelk::Module::PropertyDesc>(name, std::vector<Type>{type});
}

} // namespace

// Needs moduleMgr to exist, since the filled modules are added to it at the end.
void ModuleControlFixture::addTestModules()
{
    using namespace Zelk::Module;
    auto df = std::make_shared<CustomModule>("mdl::df", "");
    auto mdl = std::make_shared<CustomModule>("mdl", "");
    // The type names stored by operand(), "mdl::float" and "mdl::color", have their entries here.
    mdl->namedTypes = {{"mdl::float", Type(KindFloat)}, {"mdl::color", Type(KindColorRGB)}, {"mdl::int", Type(KindInt)},
                       {"mdl::bool", Type(KindBool)}, {"mdl::string", Type(KindString)}};

    glossy = std::make_shared<PluginDesc>(glossyPath, "function");
    setDisplayName(glossy->annotations.entries, "Glossy");
    glossy->addInput(property("roughness", Type(KindFloat)));
    glossy->addInput(property("tint", Type(KindColorRGB)));
    glossy->addInput(property("weight", Type(KindFloat)));
    auto handle = property("handle", Type(KindString));
    setVisible(handle->annotations.entries, false);
    glossy->addInput(handle);
    glossy->addOutput(property("output", Type(KindFloat)));
    df->getPluginDescMgr()->addPluginDesc(glossy);

    diffuse = std::make_shared<PluginDesc>(diffusePath, "function");
    diffuse->addInput(property("tint", Type(KindColorRGB)));
    diffuse->addOutput(property("output", Type(KindFloat)));
    df->getPluginDescMgr()->addPluginDesc(diffuse);

    // The type name "material" makes TestGraphController::isOutputPlugin true for this
    // description; the two "function" ones give false.
    material = std::make_shared<PluginDesc>(materialPath, "material");
    material->addInput(property("thin_walled", Type(KindBool)));
    material->addOutput(property("material", Type(KindFloat)));
    mdl->getPluginDescMgr()->addPluginDesc(material);

    moduleMgr->addModule(df);
    moduleMgr->addModule(mdl);
}

namespace {

// The result belongs to no list yet; the caller has to put the raw pointer into one.
MDLOperandValue* operand(const std::string& name, const std::string& type, const std::string& value)
{
    auto* result = new MDLOperandValue();
    result->name.setValueWithoutHistory(name);
    result->type.setValueWithoutHistory(type);
    result->value.setValueWithoutHistory(value);
    result->metaData.acceptConnection.setValueWithoutHistory(true);
    return result;
}

// Makes one operand per given name, in that order: "tint" becomes a color of 0.5 0.5 0.5, another
// name a float of 0.25. An input that is not named gets no operand even if the plug-in describes
// it, as with the glossy "handle".
MDLGraphNode* instanceNode(unsigned int uid, const std::string& path, const std::vector<std::string>& inputs)
{
    auto* implementation = new MDLGraphNodeImplementationMDLInstance();
    implementation->path.setValueWithoutHistory(path);
    for (const std::string& input : inputs)
        implementation->operands.pushBackWithoutHistory(
            operand(input, input == "tint" ? "mdl::color" : "mdl::float", input == "tint" ? "0.5 0.5 0.5" : "0.25"));
    auto* bridging = new Zelk::QLMData::Content::OutputBridging();
    // link() refers to the output by this number, so the 1 here and the 1 there must change
    // together.
    bridging->uid.setValueWithoutHistory(1);
    bridging->identifier.setValueWithoutHistory("output");
    implementation->outputBridgings.pushBackWithoutHistory(bridging);
    auto* node = new MDLGraphNode();
    node->uid.setValueWithoutHistory(uid);
    node->implementation.setValueWithoutHistory(implementation);
    return node;
}

// The link is stored on the receiving node, with the uid of the feeding node as its source.
// Whether that node exists is not checked here.
void link(MDLGraphNode& node, const std::string& input, unsigned int source)
{
    auto* connection = new Zelk::QLMData::Content::Connection();
    connection->identifier.setValueWithoutHistory(input);
    connection->connRef.setValueWithoutHistory(source);
    connection->connRefOutput.setValueWithoutHistory(1);
    node.connections.pushBackWithoutHistory(connection);
}

} // namespace

MDLGraph* ModuleControlFixture::addChainGraph()
{
    auto* package = Zelk::QLMData::Content::createPackage(QStringLiteral("chain"), QString());
    auto* chain = new MDLGraph();
    chain->identifier.setValueWithoutHistory("chain");
    chain->uid.setValueWithoutHistory(7000);
    chain->implementation.setValueWithoutHistory(new CustomMDLGraphImplementation());
    MDLGraphNode* a = instanceNode(10, diffusePath, {"tint"});
    MDLGraphNode* b = instanceNode(20, glossyPath, {"roughness", "tint", "weight"});
    MDLGraphNode* c = instanceNode(30, glossyPath, {"roughness", "tint", "weight"});
    // The order of these calls matters: tests expect the sources of node 30 as 20, then 10.
    link(*b, "roughness", 10);
    link(*c, "roughness", 20);
    link(*c, "tint", 10);
    // Puts uids 10, 20 and 30 at indexes 0, 1 and 2; tests fetch node 30 by its index.
    for (MDLGraphNode* node : {a, b, c})
        chain->nodes.pushBackWithoutHistory(node);
    auto* output = new MDLOutput();
    output->nodeUid.setValueWithoutHistory(30);
    output->identifier.setValueWithoutHistory("result");
    chain->outputs.pushBackWithoutHistory(output);
    package->content.pushBackWithoutHistory(chain);
    manager->registerPackages({{0, temp.filePath(QStringLiteral("chain.qlm")),
                                Zelk::QLMDataControl::PackageDependencyRef::PackageBox(package), {}}});
    // Drops whatever the registration recorded, so that a test's first takeSteps() holds just its
    // own edits.
    commands.clear();
    return chain;
}

MDLGraph* ModuleControlFixture::graph(const std::string& identifier) const
{
    for (const auto& package : manager->getPackages())
        if (MDLGraph* found = findGraph(package->content, identifier))
            return found;
    return nullptr;
}

// Cuts the flat command list where the group depth is zero. Begin A, x, Begin B, y, End, End, z
// gives two steps: the first is named after group A and holds the six commands up to its last End,
// the second is z alone. A nested group thus stays inside the outer step.
std::vector<Step> ModuleControlFixture::steps() const
{
    std::vector<Step> result;
    int depth = 0;
    for (const auto& command : commands) {
        const auto begin = command.dynamicCast<Zelk::Core::BeginGroupCommand>();
        if (depth == 0)
            result.push_back({begin ? begin->getGroup()->getName() : command->getName(), {}});
        // A step exists by now, since one is pushed at depth 0. Group markers are stored as well;
        // Step::names() filters them out.
        result.back().commands.push_back(command);
        if (begin)
            ++depth;
        else if (command.dynamicCast<Zelk::Core::EndGroupCommand>())
            --depth;
    }
    return result;
}

std::vector<unsigned int> nodeUids(const Zelk::QLMDataControl::GraphController& controller)
{
    std::vector<unsigned int> result;
    for (const auto* node : controller.getNodeControllers())
        result.push_back(node->getUid());
    return result;
}

std::vector<std::string> inputIdentifiers(const Zelk::QLMDataControl::NodeController& node)
{
    std::vector<std::string> result;
    for (const auto* connector : node.getInputConnectors())
        result.push_back(connector->getIdentifier());
    return result;
}

std::vector<std::string> outputIdentifiers(const Zelk::QLMDataControl::NodeController& node)
{
    std::vector<std::string> result;
    for (const auto* connector : node.getOutputConnectors())
        result.push_back(connector->getIdentifier());
    return result;
}

ModuleNodeController* nodeController(ModuleGraphController* graph, unsigned int uid)
{
    // A null graph gives null, so the result of a failed controller lookup can be passed in
    // directly.
    return graph ? dynamic_cast<ModuleNodeController*>(graph->getNodeController(uid)) : nullptr;
}

} // namespace ModuleControlTest
