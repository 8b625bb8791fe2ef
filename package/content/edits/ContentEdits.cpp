/*
 * Creates content elements and puts them into the lists of a package tree. An element gets its
 * values without history while it is still detached, then enters its list through the modification
 * context, which is the step that is recorded. Children of packages and folders go through
 * addPackageChild, which settles uid and identifier first; most simple lists go through append.
 * Both helpers own the element until it is inserted and destroy it when there is nowhere to put
 * it. The pointers returned are for further editing only, as the tree keeps the element.
 */
#include "package/content/edits/ContentEdits.h"

#include "package/content/ContentFactories.h"
#include "package/content/ContentQueries.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "package/content/resources/ResourceFiles.h"
#include "package/content/identifiers/Uids.h"
#include "package/content/identifiers/UniqueIdentifier.h"

#include <memory>

namespace Zelk::QLMData {

namespace {

// Numbers the element for the package and names it uniquely among the parent's children,
// then inserts it.
template <class E>
E* addPackageChild(ModificationContext& context, const Box<Data::BaseObject>& parent, E* newElement,
                   std::size_t index)
{
    // Ownership is taken before the first check, so an early return frees the element and callers
    // need no cleanup.
    std::unique_ptr<E> element(newElement);
    QLMData::Content::Content* content = contentOf(parent.get());
    if (!content)
        return nullptr;
    // Uid and identifier are settled before the insertion, while the element is not yet among the
    // children it is compared with. The insertion carries both values, so they need no history of
    // their own.
    element->uid.setValueWithoutHistory(generatePackageUid(content));
    const QString identifier = QString::fromStdString(element->identifier.value());
    element->identifier.setValueWithoutHistory(makeUniqueChildIdentifier(parent, identifier, nullptr).toStdString());
    content->insert(context, index, element.get());
    return element.release();
}

// Takes over newElement in every case: the list holds it on success, and with an empty list it is
// destroyed and null comes back. Callers can therefore build the element first and leave the check
// of the handle to this function.
template <class E, class List>
E* append(ModificationContext& context, const Box<List>& list, E* newElement)
{
    std::unique_ptr<E> element(newElement);
    if (!list)
        return nullptr;
    list->pushBack(context, element.get());
    return element.release();
}

} // namespace

Content::Group* addGroup(ModificationContext& context, const Box<Data::BaseObject>& parent, const QString& identifier,
                         const QString& description, std::size_t index)
{
    return addPackageChild(context, parent, Content::createGroup(identifier, description), index);
}

Content::Graph* addGraph(ModificationContext& context, const Box<Data::BaseObject>& parent, const QString& identifier,
                         const QString& description, std::size_t index)
{
    return addPackageChild(context, parent, Content::createGraph(identifier, description), index);
}

Content::Function* addFunction(ModificationContext& context, const Box<Data::BaseObject>& parent,
                               const QString& identifier, const QString& description, std::size_t index)
{
    return addPackageChild(context, parent, Content::createFunction(identifier, description), index);
}

// Passes the file path to the factory and leaves the source as the factory made it, unlike the two
// variants below.
Content::Resource* addLinkedResource(ModificationContext& context, const Box<Data::BaseObject>& parent,
                                     const QString& identifier, const std::string& type, const std::string& format,
                                     const QString& filePath, std::size_t index)
{
    return addPackageChild(context, parent, Content::createResource(identifier, type, format, 0, filePath), index);
}

Content::Resource* addExternalLinkedResource(ModificationContext& context, const Box<Data::BaseObject>& parent,
                                             const QString& identifier, const std::string& type,
                                             const std::string& format, const QString& filePath,
                                             const QString& copyFileName, std::size_t index)
{
    Content::Resource* resource = Content::createResource(identifier, type, format, 0, filePath);
    // The source has to be set before the hand-over: when the parent has no content,
    // addPackageChild destroys the resource, and this pointer must not be used afterwards.
    resource->source.setValueWithoutHistory(Content::createExternalCopy(copyFileName));
    return addPackageChild(context, parent, resource, index);
}

Content::Resource* addBinEmbeddedResource(ModificationContext& context, const Box<Data::BaseObject>& parent,
                                          const QString& identifier, const std::string& type, const std::string& format,
                                          const QByteArray& data, std::size_t index)
{
    // The bytes are compressed first and then encoded, so a reader must decode and then
    // decompress. Base64 makes 4 characters of 3 bytes: 300 compressed bytes become 400
    // characters.
    const QByteArray text = compressData(data).toBase64();
    Content::Resource* resource = Content::createResource(identifier, type, format, 0, QString());
    // The size stored is that of the data before compression, not the length of the text: 1000
    // bytes of data are recorded as 1000 however short the text gets.
    resource->source.setValueWithoutHistory(Content::createBinEmbedded(text, static_cast<unsigned int>(data.size())));
    return addPackageChild(context, parent, resource, index);
}

// Unlike the overload below, this one does not compare the identifier with those of the packages
// in the list; a caller that needs a unique one must choose it beforehand.
Content::Package* addPackage(ModificationContext& context, const Box<Content::PackagesList>& packages,
                             const QString& identifier, const QString& description, std::size_t index)
{
    std::unique_ptr<Content::Package> package(Content::createPackage(identifier, description));
    if (!packages)
        return nullptr;
    packages->content.insert(context, index, package.get());
    return package.release();
}

// The package is taken over even on failure: with an empty list handle it is destroyed, so the
// caller must not touch its pointer after a null result.
Content::Package* addPackage(ModificationContext& context, const Box<Content::PackagesList>& packages,
                             Content::Package* newPackage)
{
    std::unique_ptr<Content::Package> package(newPackage);
    if (!packages || !package)
        return nullptr;
    const QString identifier = QString::fromStdString(package->identifier.value());
    // The packages list itself plays the parent here, so the identifier is made unique among the
    // packages. This happens before the package joins them.
    const Box<Data::BaseObject> parent(packages.get());
    package->identifier.setValueWithoutHistory(makeUniqueChildIdentifier(parent, identifier, nullptr).toStdString());
    packages->content.pushBack(context, package.get());
    return package.release();
}

Content::ParamInput* addGraphInput(ModificationContext& context, const Box<Content::GraphInputsList>& inputs,
                                   unsigned int type, bool isConnectable, const QString& identifier, unsigned int uid,
                                   std::size_t index)
{
    if (!inputs)
        return nullptr;
    // Only the identifier is adapted to the inputs already there. The result can differ from the
    // one asked for, so callers should read it from the returned input.
    const QString unique = makeUniqueGraphInputIdentifier(identifier, identifier, inputs);
    if (uid == 0)
        uid = generateLocalUid<Data::ContainerList<Content::ParamInput>>(*inputs);
    Content::ParamInput* input = Content::createParamInput(unique, type, isConnectable, uid);
    inputs->insert(context, index, input);
    return input;
}

// Adds up to two elements that belong together through their uid: a root output and the graph
// output itself. Both insertions run in the caller's modification.
Content::GraphOutput* addGraphOutput(ModificationContext& context, const Box<Content::Graph>& graph,
                                     const QString& identifier, unsigned int uid, std::size_t index)
{
    if (!graph)
        return nullptr;
    const Box<Content::GraphOutputsList> outputs(&graph->graphOutputs);
    const QString unique = makeUniqueGraphOutputIdentifier(identifier, identifier, outputs);
    // The uid must be final before anything is created, because the root output and the graph
    // output both store it.
    if (uid == 0)
        uid = generateLocalUid<Data::ContainerList<Content::GraphOutput>>(graph->graphOutputs);
    // A disabled root gets no root output. Otherwise both lists receive their element at the same
    // index, so lists that ran in the same order still do: with three outputs in each and index 1,
    // both new elements become the second.
    if (!graph->root.disabled.value())
        graph->root.rootOutputs.insert(context, index, Content::createRootOutput(uid, 0, 0, std::string(), true));
    Content::GraphOutput* output = Content::createGraphOutput(unique, uid, 1, std::string(), true);
    graph->graphOutputs.insert(context, index, output);
    return output;
}

// Takes only the uid from the output, which is what ties the two together; the output itself is
// not changed.
Content::RootOutput* addRootOutput(ModificationContext& context, const Box<Content::RootOutputList>& rootOutputs,
                                   const Content::GraphOutput& output)
{
    return append(context, rootOutputs, Content::createRootOutput(output.uid.value(), 0, 0, std::string(), true));
}

Content::Usage* addUsage(ModificationContext& context, const Box<Data::ContainerList<Content::Usage>>& usages,
                         const std::string& name, const std::string& colorSpace, const std::string& components)
{
    auto* usage = new Content::Usage;
    usage->name.setValueWithoutHistory(name);
    usage->colorspace.setValueWithoutHistory(colorSpace);
    usage->components.setValueWithoutHistory(components);
    return append(context, usages, usage);
}

// An empty handle counts as done and changes nothing. Otherwise the list is emptied and each
// record is appended on its own, so three records make one clearing and three insertions inside
// the caller's modification.
bool replaceUsages(ModificationContext& context, const Box<Data::ContainerList<Content::Usage>>& usages,
                   const QList<UsageRecord>& records)
{
    if (!usages)
        return true;
    usages->clear(context);
    // UsageRecord declares components before colorSpace, while addUsage takes the colour space
    // first. All are strings, so the compiler would not notice a swap.
    for (const UsageRecord& record : records)
        addUsage(context, usages, record.name, record.colorSpace, record.components);
    return true;
}

Content::Preset* addPreset(ModificationContext& context, const Box<Content::Graph>& graph, const std::string& label)
{
    auto* preset = new Content::Preset;
    preset->label.setValueWithoutHistory(label);
    // An empty graph becomes an empty list handle, and append then destroys the preset and gives
    // null. The label is not compared with those of other presets.
    return append(context, Box<Content::GraphPresetsList>(graph ? &graph->qlmpresets : nullptr), preset);
}

// The uid and the identifier are stored as given, without a look at the graph's inputs or at
// inputs already in the preset.
Content::PresetInput* addPresetInput(ModificationContext& context, const Box<Content::Preset>& preset, unsigned int uid,
                                     const std::string& identifier, const boost::any& value, unsigned int type)
{
    return append(context, Box<Content::PresetInputList>(preset ? &preset->presetinputs : nullptr),
                  Content::createPresetInput(uid, identifier, value, type));
}

// Appends without searching for an option of the same name, so it does not serve to change an
// existing value.
Content::Option* addOption(ModificationContext& context, const Box<Content::Options>& options, const std::string& name,
                           const std::string& value)
{
    return append(context, options, Content::createOption(name, value));
}

Content::Option* addOption(ModificationContext& context, const Box<Content::Options>& options, const std::string& name,
                           float value)
{
    return append(context, options, Content::createOption(name, value));
}

Content::GUIObject* addGUIObject(ModificationContext& context, const Box<Data::ContainerList<Content::GUIObject>>& list,
                                 const std::string& guiName, const std::string& type, const std::string& dependency)
{
    // The check cannot be left to append here, because the uid is drawn from the list before
    // append is called.
    if (!list)
        return nullptr;
    return append(context, list, Content::createGUIObject(generateLocalUid(*list), guiName, type, dependency));
}

} // namespace Zelk::QLMData
