/*
 * Creates package elements and fills their first values, so callers need not set each member by
 * hand. Values are written with setValueWithoutHistory, and members without a matching parameter
 * mostly stay as the constructor left them. Each function returns a new object by raw pointer and
 * attaches it to no parent, so the caller must take it over. Uids are stored as given: none is
 * generated or checked for duplicates here.
 */
#include "package/content/ContentFactories.h"

#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/values/PresetInputValue.h"
#include "package/content/resources/Resource.h"

namespace Zelk::QLMData::Content {

namespace {

// An empty description leaves the member untouched instead of storing an empty string.
void setDescription(Attributes& attributes, const QString& description)
{
    if (!description.isEmpty())
        attributes.description.setValueWithoutHistory(description.toStdString());
}

} // namespace

// dataLength is stored as passed and not compared with the size of text, so the caller must supply
// the matching number.
BinEmbedded* createBinEmbedded(const QByteArray& text, unsigned int dataLength)
{
    auto* embedded = new BinEmbedded;
    embedded->datalength.setValueWithoutHistory(dataLength);
    embedded->strdata.setValueWithoutHistory(text.toStdString());
    return embedded;
}

// A null filter still gives a node, with its filter member unset. isGraphValid later looks this
// identifier up among the known filters and rejects the graph if it finds none.
CompFilter* createCompFilter(const std::shared_ptr<Desc::Filter>& filter)
{
    auto* node = new CompFilter;
    if (filter)
        node->filter.setValueWithoutHistory(filter->identifier);
    return node;
}

// Sets only the entry; the bridge's uid, if needed, is left to the caller.
CompInputBridge* createCompInputBridge(unsigned int entry)
{
    auto* bridge = new CompInputBridge;
    bridge->entry.setValueWithoutHistory(entry);
    return bridge;
}

CompInstance* createCompInstance(const std::string& path)
{
    auto* instance = new CompInstance;
    instance->path.setValueWithoutHistory(path);
    return instance;
}

// The component type comes before the uid. Both are unsigned int, so swapped arguments compile
// without complaint.
CompOutput* createCompOutput(unsigned int componentType, unsigned int uid)
{
    auto* output = new CompOutput;
    output->uid.setValueWithoutHistory(uid);
    output->comptype.setValueWithoutHistory(componentType);
    return output;
}

CompOutputBridge* createCompOutputBridge(unsigned int output)
{
    auto* bridge = new CompOutputBridge;
    bridge->output.setValueWithoutHistory(output);
    return bridge;
}

// Three unsigned numbers with different roles: the dependency's own uid, then fileUID and
// versionUID. Only their order tells them apart.
Dependency* createDependency(const std::string& fileName, unsigned int uid, const std::string& type,
                             unsigned int fileUID, unsigned int versionUID)
{
    auto* dependency = new Dependency;
    dependency->filename.setValueWithoutHistory(fileName);
    dependency->uid.setValueWithoutHistory(uid);
    dependency->type.setValueWithoutHistory(type);
    dependency->fileUID.setValueWithoutHistory(fileUID);
    dependency->versionUID.setValueWithoutHistory(versionUID);
    return dependency;
}

ExternalCopy* createExternalCopy(const QString& fileName)
{
    auto* copy = new ExternalCopy;
    copy->filename.setValueWithoutHistory(fileName.toStdString());
    return copy;
}

FuncGraph* createFuncGraph()
{
    return new FuncGraph;
}

// Takes identifier and type from the description but creates no inputs or connections. A null
// function gives a node that has only its uid.
FuncNode* createFuncNode(const std::shared_ptr<Desc::Function>& function, unsigned int uid)
{
    auto* node = new FuncNode;
    node->uid.setValueWithoutHistory(uid);
    if (function) {
        node->function.setValueWithoutHistory(function->identifier);
        node->type.setValueWithoutHistory(function->type);
    }
    return node;
}

Function* createFunction(const QString& identifier, const QString& description)
{
    auto* function = new Function;
    function->identifier.setValueWithoutHistory(identifier.toStdString());
    // A new function starts with the type VOID and an empty graph; a caller that builds a body has
    // to set the real type.
    function->type.setValueWithoutHistory(Desc::Type::VOID);
    setDescription(function->attributes, description);
    // The value is a newly made graph, so two functions never share one.
    function->paramValue.setValueWithoutHistory(createFuncGraph());
    return function;
}

FxMapGraph* createFxMapGraph(const std::string& name, unsigned int uid)
{
    auto* graph = new FxMapGraph;
    graph->name.setValueWithoutHistory(name);
    graph->uid.setValueWithoutHistory(uid);
    return graph;
}

FxMapData* createFxMapData(const std::string& type, unsigned int uid)
{
    auto* data = new FxMapData;
    data->type.setValueWithoutHistory(type);
    data->uid.setValueWithoutHistory(uid);
    return data;
}

// data precedes uid, and both are plain numbers of the same type, so a mix-up goes unnoticed by
// the compiler.
FxMapNode* createFxMapNode(const std::string& type, unsigned int data, unsigned int uid)
{
    auto* node = new FxMapNode;
    node->type.setValueWithoutHistory(type);
    node->data.setValueWithoutHistory(data);
    node->uid.setValueWithoutHistory(uid);
    return node;
}

Graph* createGraph(const QString& identifier, const QString& description)
{
    auto* graph = new Graph;
    graph->identifier.setValueWithoutHistory(identifier.toStdString());
    // Written explicitly, so the root does not depend on the member's default.
    graph->root.disabled.setValueWithoutHistory(false);
    setDescription(graph->attributes, description);
    return graph;
}

GraphOutput* createGraphOutput(const QString& identifier, unsigned int uid, unsigned int channels,
                               const std::string& description, bool enabled)
{
    auto* output = new GraphOutput;
    output->identifier.setValueWithoutHistory(identifier.toStdString());
    output->uid.setValueWithoutHistory(uid);
    output->channels.setValueWithoutHistory(channels);
    // Unlike in createGraph, the description is stored even when empty.
    output->attributes.description.setValueWithoutHistory(description);
    // The stored flag is the opposite of the parameter: enabled true is written as disabled false.
    output->disabled.setValueWithoutHistory(!enabled);
    return output;
}

Group* createGroup(const QString& identifier, const QString& description)
{
    auto* group = new Group;
    group->identifier.setValueWithoutHistory(identifier.toStdString());
    // A folder keeps its description in its own desc member, not in an Attributes block, so
    // setDescription does not apply.
    if (!description.isEmpty())
        group->desc.setValueWithoutHistory(description.toStdString());
    return group;
}

// Three strings follow the uid in the order name, type, dependency; the compiler cannot catch a
// swap.
GUIObject* createGUIObject(unsigned int uid, const std::string& guiName, const std::string& type,
                           const std::string& guiDependency)
{
    auto* object = new GUIObject;
    object->uid.setValueWithoutHistory(uid);
    object->GUIName.setValueWithoutHistory(guiName);
    object->type.setValueWithoutHistory(type);
    object->dependency.setValueWithoutHistory(guiDependency);
    return object;
}

Option* createOption(const std::string& name, const std::string& value)
{
    auto* option = new Option;
    option->name.setValueWithoutHistory(name);
    option->value.setValueWithoutHistory(value);
    return option;
}

Option* createOption(const std::string& name, float value)
{
    QString text;
    // Keeps six significant digits: one third becomes "0.333333" and 1234567 becomes
    // "1.23457e+06". The text may therefore not convert back to exactly the same float.
    text.setNum(value, 'g', 6);
    return createOption(name, text.toStdString());
}

Package* createPackage(const QString& identifier, const QString& description)
{
    auto* package = new Package;
    package->identifier.setValueWithoutHistory(identifier.toStdString());
    // As with folders, an empty description leaves desc unset.
    if (!description.isEmpty())
        package->desc.setValueWithoutHistory(description.toStdString());
    return package;
}

// type and uid are both unsigned int and are separated only by the connectable flag, so check
// their places when adding a call.
ParamInput* createParamInput(const QString& identifier, unsigned int type, bool connectable, unsigned int uid)
{
    auto* input = new ParamInput;
    input->identifier.setValueWithoutHistory(identifier.toStdString());
    input->type.setValueWithoutHistory(type);
    input->isConnectable.setValueWithoutHistory(connectable);
    input->uid.setValueWithoutHistory(uid);
    return input;
}

ParamsArray* createParamsArray(const std::string& name, unsigned int uid)
{
    auto* array = new ParamsArray;
    array->name.setValueWithoutHistory(name);
    array->uid.setValueWithoutHistory(uid);
    return array;
}

// The cell is not tied to an array here; the caller adds it to the one made by createParamsArray.
ParamsArrayCell* createParamsArrayCell(unsigned int uid)
{
    auto* cell = new ParamsArrayCell;
    cell->uid.setValueWithoutHistory(uid);
    return cell;
}

PresetInput* createPresetInput(unsigned int uid, const std::string& identifier, const boost::any& value,
                               unsigned int type)
{
    auto* input = new PresetInput;
    input->uid.setValueWithoutHistory(uid);
    input->identifier.setValueWithoutHistory(identifier);
    // Set before the value, because setPresetInputValue receives only the input and the value, so
    // the declared type can reach it only through the input.
    input->type.setValueWithoutHistory(type);
    // A value that does not fit leaves paramValue empty, as this factory promises its callers.
    (void)setPresetInputValue(*input, value);
    return input;
}

Resource* createResource(const QString& identifier, const std::string& type, const std::string& format,
                         unsigned int uid, const QString& filePath)
{
    // The comparison is exact: "scene" gives a ResourceScene, while "Scene" gives a plain
    // Resource. The type text is stored below in either case.
    Resource* resource = type == "scene" ? new ResourceScene : new Resource;
    resource->identifier.setValueWithoutHistory(identifier.toStdString());
    resource->uid.setValueWithoutHistory(uid);
    resource->type.setValueWithoutHistory(type);
    resource->format.setValueWithoutHistory(format);
    resource->filepath.setValueWithoutHistory(filePath.toStdString());
    return resource;
}

RootOutput* createRootOutput(unsigned int output, unsigned int format, unsigned int mipmaps, const std::string& userTag,
                             bool enabled)
{
    auto* rootOutput = new RootOutput;
    rootOutput->output.setValueWithoutHistory(output);
    rootOutput->format.setValueWithoutHistory(format);
    rootOutput->mipmaps.setValueWithoutHistory(mipmaps);
    rootOutput->usertag.setValueWithoutHistory(userTag);
    // Inverted as in createGraphOutput: the caller says enabled, the element stores disabled.
    rootOutput->disabled.setValueWithoutHistory(!enabled);
    return rootOutput;
}

} // namespace Zelk::QLMData::Content
