/*
 * Fills a package from a parsed assembly description or from an archive's metadata, whichever the
 * constructor was given. For a description, each graph's URL selects a folder, a new graph is
 * appended there, and its attributes, inputs, outputs, presets and primary input are read in that
 * order. One GraphIndex follows a graph through its inputs and outputs to keep drawn uids and
 * output names apart. Objects join the package before they are fully read, so a false result can
 * leave part of the content behind. Metadata becomes tree nodes, and its file entries are also
 * stored as embedded resources.
 */
#include "package/io/description/QLMASMDocumentReader.h"

#include "core/messages/Msg.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/identifiers/Identifier.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "package/io/description/BuildingBlocks.h"
#include "package/io/description/InputWidgets.h"
#include "package/io/description/QLMASMDescription.h"
#include "package/io/description/ValueFromText.h"

#include <QCoreApplication>
#include <QUuid>

#include <map>
#include <optional>
#include <set>

namespace Zelk::QLMDataControl {

namespace Content = QLMData::Content;
namespace Desc = QLMASMDescription;

namespace {

// Its slot in the table of typeFlagFromCode is 0, so readInput and readOutput handle this code
// before they use the table and choose flag 1 or 2 themselves.
constexpr unsigned ImageCode = 5;
const char* const DefaultComponents = "RGBA";
const char* const DefaultUsage = "diffuse";

std::string text(const QString& value)
{
    return value.toStdString();
}

// Stores the text unless it is empty.
template <class Member>
void copyText(Member& member, const QString& value)
{
    // An empty text leaves the member as it is, so a missing field does not overwrite what the
    // object was created with.
    if (!value.isEmpty())
        member.setValueWithoutHistory(text(value));
}

// The description uid, or a fresh one of those not taken when it is 0; either is taken from
// now on.
uint32_t uidOrDraw(uint32_t uid, std::set<uint32_t>& taken)
{
    // A nonzero uid is kept as described, even if the set holds it already. A drawn one is checked
    // against the uids given out so far.
    if (uid == 0)
        uid = drawUid([&](uint32_t candidate) { return taken.count(candidate) != 0; });
    taken.insert(uid);
    return uid;
}

// Appends one usage per channel and removes nothing, so a caller that wants to replace existing
// usages has to clear the list first, as readOutput does.
void readUsages(Content::UsageList& usages, const QList<QDomElement>& channels)
{
    for (const QDomElement& channel : channels) {
        auto* usage = new Content::Usage;
        const QString components = Desc::getComponents(channel).value_or(QString());
        // A missing field and an empty one both end up as an empty string here, so both get the
        // default. The colour space below has no default and may stay empty.
        usage->components.setValueWithoutHistory(components.isEmpty() ? DefaultComponents : text(components));
        const QString names = Desc::getNames(channel).value_or(QString());
        usage->name.setValueWithoutHistory(names.isEmpty() ? DefaultUsage : text(names));
        usage->colorspace.setValueWithoutHistory(text(Desc::getColorSpace(channel).value_or(QString())));
        usages.pushBackWithoutHistory(usage);
    }
}

// "value|spotcolor" for colour types that carry spot-colour data.
QString withSpotColor(QString value, const QString& spotColor, unsigned typeFlags)
{
    // The flags are those of type codes 2 and 3. With flag 1024, "0.2,0.4,0.6" and spot data
    // "5,abc" give "0.2,0.4,0.6|5,abc", the form valueFromString splits again at the bar.
    if (!spotColor.isEmpty() && (typeFlags == 1024 || typeFlags == 2048))
        value += QLatin1Char('|') + spotColor;
    return value;
}

QString readerText(const char* key)
{
    // Qt returns the key itself when no translation is installed, so a key written as a sentence
    // still reads as a message. Placeholders such as %1 are filled by addError after translation.
    return QCoreApplication::translate("Dyx::Core::QLMASMDocumentReader", key);
}

} // namespace

// A graph's lists grow by one item at a time: indexing what they hold keeps a description of
// many inputs or outputs from costing the square (or, for alike names, the cube) of their count.
struct QLMASMDocumentReader::GraphIndex
{
    // Inputs and outputs have separate sets, so an input and an output of one graph may share a
    // uid.
    std::set<uint32_t> inputUids;
    std::set<uint32_t> outputUids;
    std::set<QString> outputNames;
    // Per identifier as read, the first "_n" not yet tried.
    std::map<QString, int> nextOutputSuffix;

    // The identifier, or when an output has it already the first of "_1", "_2" ... after it
    // that none has.
    QString takeOutputName(const QString& base)
    {
        // The first "out" is taken as it is. The second finds it used, starts the counter at 1 and
        // gets "out_1"; the third continues at 2 and gets "out_2". The loop also skips a suffixed
        // name that an output already brought along as its own.
        QString candidate = base;
        if (outputNames.count(candidate)) {
            // A reference into the map, so n++ moves the stored counter on and the next equal name
            // does not retry the suffixes used before. try_emplace sets 1 only for a base not seen
            // yet.
            int& n = nextOutputSuffix.try_emplace(base, 1).first->second;
            do
                candidate = base + QStringLiteral("_%1").arg(n++);
            while (outputNames.count(candidate));
        }
        outputNames.insert(candidate);
        return candidate;
    }
};

unsigned typeFlagFromCode(unsigned code)
{
    // The index is the type code, so the order of the entries must not change: code 0 gives 256,
    // code 4 gives 16 and code 10 gives 128. Codes 5 and 7, and those from 11 up, give 0.
    static constexpr unsigned Flags[] = {256, 512, 1024, 2048, 16, 0, 16384, 0, 32, 64, 128};
    return code < std::size(Flags) ? Flags[code] : 0;
}

// Each constructor sets one source and leaves the other pointer null, which is how read() knows
// what to do.
QLMASMDocumentReader::QLMASMDocumentReader(std::shared_ptr<QLMASMDocument> document, QSharedPointer<Core::Msg> messages)
    : m_document(std::move(document))
    , m_messages(std::move(messages))
{
}

QLMASMDocumentReader::QLMASMDocumentReader(std::shared_ptr<QLMARDocument::Metadata> metadata,
                                           QSharedPointer<Core::Msg> messages)
    : m_metadata(std::move(metadata))
    , m_messages(std::move(messages))
{
}

void QLMASMDocumentReader::addError(const char* key, const QString& argument)
{
    // Without a message node the reading goes on as usual, and a failure shows only in the
    // returned false.
    if (!m_messages)
        return;
    QString message = readerText(key);
    // Null, the default argument, means that there is nothing to fill in. An empty string that is
    // not null still replaces %1.
    if (!argument.isNull())
        message = message.arg(argument);
    m_messages->addChild(message, Core::Msg::Error);
}

bool QLMASMDocumentReader::read(Content::Package* package)
{
    if (!m_document && !m_metadata)
        return false;
    bool ok = true;
    if (m_document)
        ok = readDescription(package, m_document);
    // The call stands to the left of && so that the metadata is read even when ok is already
    // false.
    if (m_metadata)
        ok = readMetadata(package, *m_metadata) && ok;
    return ok;
}

bool QLMASMDocumentReader::readDescription(Content::Package* package, const std::shared_ptr<QLMASMDocument>& document)
{
    if (!document)
        return false;
    const QDomElement root = Desc::getRoot(document->description);
    if (root.isNull()) {
        addError("ERROR_FAIL_TO_RETRIEVE_QLMASM_FILE_DESCRIPTION");
        return false;
    }
    // A missing graph array is an error, but an empty one is accepted and gives a package without
    // graphs.
    const Desc::ElementList graphs = Desc::getGraphs(root);
    if (graphs.container.isNull()) {
        addError("ERROR_NO_GRAPH_ARRAY_ELEMENT_FOUND");
        return false;
    }
    // Without a file uid the package gets the null uuid in braces, not an empty string.
    const QUuid fileUid = Desc::getFileUid(root).value_or(QUuid());
    package->fileUID.setValueWithoutHistory(text(fileUid.toString(QUuid::WithBraces)));
    // One appender for every graph and folder: appending each with its own would index the
    // package again for every graph.
    ContentAppender appender(package->content);
    for (const QDomElement& graph : graphs.children()) {
        // A graph outside the package's URLs would land at its root under a name of no folder.
        const QString url = Desc::getPkgUrl(graph).value_or(QString());
        const std::optional<QStringList> segments = parsePackageUrl(url);
        if (!segments) {
            addError("Error: the graph URL '%1' is not a package URL", url);
            return false;
        }
        // New folders go through the same appender as the graphs, which keeps its index in step
        // with the package.
        Content::Content& parent = findOrCreateParentFolder(package->content, *segments, &appender);
        // readGraph reports nothing itself, so this general message covers its failures. The first
        // one ends the loop, and graphs read before it stay in the package.
        if (!readGraph(appender, parent, graph, document)) {
            addError("Error: Fail to create a graph");
            return false;
        }
    }
    return true;
}

bool QLMASMDocumentReader::readGraph(ContentAppender& appender, Content::Content& parent, const QDomElement& element,
                                     const std::shared_ptr<QLMASMDocument>& document)
{
    if (element.isNull())
        return false;
    const std::optional<QString> url = Desc::getPkgUrl(element);
    const std::optional<QString> label = Desc::getLabel(element);
    // Both fields must be present, but the label may be empty; copyText then leaves the attribute
    // alone.
    if (!url || !label)
        return false;
    // The graph is named by the last part of the URL, so a URL ending in "/wood/oak" gives "oak".
    // The parts before it have already been used to find the parent folder.
    const QString identifier = url->mid(url->lastIndexOf(QLatin1Char('/')) + 1);
    // The optional fields read as empty when missing.
    const QString primaryInput = Desc::getPrimaryInput(element).value_or(QString());
    const QString graphType = Desc::getGraphType(element).value_or(QString());
    const QString category = Desc::getCategory(element).value_or(QString());
    const QString keywords = Desc::getKeywords(element).value_or(QString());
    const QString description = Desc::getDescription(element).value_or(QString());
    const QString author = Desc::getAuthor(element).value_or(QString());
    const QString authorUrl = Desc::getAuthorUrl(element).value_or(QString());
    const QString userTag = Desc::getUserTag(element).value_or(QString());
    const bool hideInLibrary = Desc::getHideInLibrary(element).value_or(false);

    Content::Graph* graph = Content::createGraph(identifier, QString());
    // The graph is appended before its content is read, so each return of false from here on
    // leaves it in the package partly filled.
    appender.append(parent, graph);
    if (!graph->isDefined())
        return false;
    Content::Attributes& attributes = graph->attributes;
    copyText(attributes.label, *label);
    copyText(graph->graphtype, graphType);
    copyText(attributes.category, category);
    copyText(attributes.description, description);
    copyText(attributes.author, author);
    copyText(attributes.authorURL, authorUrl);
    copyText(attributes.usertags, userTag);
    copyText(attributes.tags, keywords);
    attributes.hideInLibrary.setValueWithoutHistory(hideInLibrary);

    const Desc::ElementList inputs = Desc::getInputs(element);
    const Desc::ElementList outputs = Desc::getOutputs(element);
    // Both lists have to exist in the description, though each may be empty.
    if (inputs.container.isNull() || outputs.container.isNull())
        return false;
    // A new index for each graph: uids and output names need to differ within a graph, not between
    // graphs.
    GraphIndex index;
    for (const QDomElement& input : inputs.children())
        if (!readInput(graph, input, index))
            return false;
    for (const QDomElement& output : outputs.children())
        if (!readOutput(graph, output, index))
            return false;
    if (!readPresets(graph, element))
        return false;
    // The description names the primary input by identifier while the graph stores a uid. The uid
    // is taken from the finished input because a described 0 has been replaced by a drawn one, so
    // this must follow the loop over the inputs. The first match wins, and a name without a match
    // is ignored.
    if (!primaryInput.isEmpty()) {
        for (const Data::BaseObject* item : graph->paraminputs) {
            const auto* input = static_cast<const Content::ParamInput*>(item);
            if (input->identifier.value() == text(primaryInput)) {
                graph->primaryInput.setValueWithoutHistory(input->uid.value());
                break;
            }
        }
    }
    // Reached only when the whole graph was read, so a graph that failed is not given the
    // document. All graphs of one description share the same document object.
    CompiledGraphListener::get(graph)->setDocument(document);
    return true;
}

bool QLMASMDocumentReader::readInput(Content::Graph* graph, const QDomElement& element, GraphIndex& index)
{
    const std::optional<QString> identifierField = Desc::getIdentifier(element);
    const std::optional<unsigned> uidField = Desc::getUid(element);
    const std::optional<unsigned> codeField = Desc::getType(element);
    // The uid has to be present even though 0 is a valid value, which asks for a drawn one.
    if (!identifierField || !uidField || !codeField)
        return false;
    const QString& identifier = *identifierField;
    const unsigned uid = *uidField, code = *codeField;
    // The optional fields read as empty when missing (the gui's all of them when it is).
    const QString defaultText = Desc::getDefaultValue(element).value_or(QString());
    const QString spotColor = Desc::getSpotColorInfo(element).value_or(QString());
    const QString userTag = Desc::getUserTag(element).value_or(QString());
    const QDomElement gui = Desc::getInputGui(element);
    const QString label = Desc::getLabel(gui).value_or(QString());
    const QString description = Desc::getDescription(gui).value_or(QString());
    const QString group = Desc::getGroup(gui).value_or(QString());
    const QString visibleIf = Desc::getVisibleIf(gui).value_or(QString());
    // Without a gui the input is not connectable. With a gui that does not say, an image input is
    // connectable and other types are not.
    const bool connectable = !gui.isNull() && Desc::getShowAs(gui).value_or(code == ImageCode);
    const int state = Desc::getState(gui).value_or(0);

    unsigned typeFlags = 0;
    if (code == ImageCode) {
        // A colour type of 1 selects flag 2, and anything else selects flag 1.
        typeFlags = Desc::getColorType(Desc::getGuiImage(gui)) == 1 ? 2 : 1;
    } else {
        typeFlags = typeFlagFromCode(code);
        // A code without a flag makes the whole graph fail, whereas readPresets keeps such an
        // entry without a value.
        if (typeFlags == 0)
            return false;
    }
    // The widget name must be worked out before the toggle test, which may change the flags to 4.
    // From then on the input is created, and its default parsed, with the changed flags.
    const QString widgetName = inputWidgetName(gui, typeFlags);
    if (isToggleInput(gui, typeFlags))
        typeFlags = 4;

    auto* input = Content::createParamInput(identifier, typeFlags, connectable,
                                            uidOrDraw(uid, index.inputUids));
    graph->paraminputs.pushBackWithoutHistory(input);
    if (!input->isDefined())
        return false;
    copyText(input->attributes.label, label);
    copyText(input->attributes.description, description);
    copyText(input->group, group);
    copyText(input->attributes.usertags, userTag);
    copyText(input->visibleIf, visibleIf);
    input->disabled.setValueWithoutHistory(state == 3);

    // An empty default leaves the new input's value untouched. A text that is present but does not
    // parse for the type fails the graph.
    if (!defaultText.isEmpty()) {
        boost::any value;
        if (!valueFromString(withSpotColor(defaultText, spotColor, typeFlags), typeFlags, QLatin1Char(','), value) ||
            !installValueByType(typeFlags, input->defaultValue, input->spotColorInfo, value))
            return false;
    }
    if (!readInputWidget(input, gui, widgetName, defaultText))
        return false;
    if (!gui.isNull())
        readUsages(input->usages, Desc::getChannels(gui).children());
    return true;
}

bool QLMASMDocumentReader::readOutput(Content::Graph* graph, const QDomElement& element, GraphIndex& index)
{
    // An output without a type is an image.
    const unsigned code = Desc::getType(element).value_or(ImageCode);
    const std::optional<QString> identifierField = Desc::getIdentifier(element);
    const std::optional<unsigned> uidField = Desc::getUid(element);
    if (!identifierField || !uidField)
        return false;
    const QString& identifier = *identifierField;
    unsigned uid = *uidField;
    const unsigned format = Desc::getFormat(element).value_or(0);
    const QDomElement gui = Desc::getOutputGui(element);
    const QString label = Desc::getLabel(gui).value_or(QString());
    const QString description = Desc::getDescription(gui).value_or(QString());
    const QString typeGui = Desc::getTypeGui(gui).value_or(QString());
    const QString group = Desc::getGroup(gui).value_or(QString());
    const QString visibleIf = Desc::getVisibleIf(gui).value_or(QString());

    unsigned channels = 0;
    // Code 4 becomes 4 when the gui type is "boolean" and 16 otherwise. For images both bits of 12
    // must be set in the format: 12 or 13 gives 2, while 8 or a missing format gives 1.
    if (code == 4)
        channels = typeGui == QLatin1String("boolean") ? 4 : 16;
    else if (code == ImageCode)
        channels = (format & 12) == 12 ? 2 : 1;
    else
        channels = typeFlagFromCode(code);
    if (channels == 0)
        return false;

    // The uid is settled first because the graph output and its root output below must carry the
    // same one.
    uid = uidOrDraw(uid, index.outputUids);
    // The name is sanitized before it is made unique, since two different identifiers can become
    // equal through sanitizing.
    const QString unique = index.takeOutputName(QLMData::sanitizeIdentifierOr(identifier, QStringLiteral("output")));
    auto* output = Content::createGraphOutput(unique, uid, channels, std::string(), true);
    // A disabled root gets no root output, but the graph output is added all the same.
    if (!graph->root.disabled.value())
        graph->root.rootOutputs.pushBackWithoutHistory(Content::createRootOutput(uid, 0, 0, std::string(), true));
    graph->graphOutputs.pushBackWithoutHistory(output);
    copyText(output->attributes.label, label);
    copyText(output->attributes.description, description);
    copyText(output->group, group);
    copyText(output->visibleIf, visibleIf);
    const QList<QDomElement> channelElements = Desc::getChannels(gui).children();
    // Described channels replace the usages the new output came with. Without channels those
    // usages stay.
    if (!channelElements.isEmpty()) {
        output->usages.clearWithoutHistory();
        readUsages(output->usages, channelElements);
    }
    return true;
}

bool QLMASMDocumentReader::readPresets(Content::Graph* graph, const QDomElement& element)
{
    const Desc::ElementList presets = Desc::getPresets(element);
    // The preset container is required even for a graph without presets; one with no children is
    // enough.
    if (presets.container.isNull())
        return false;
    for (const QDomElement& presetElement : presets.children()) {
        auto* preset = new Content::Preset;
        copyText(preset->label, Desc::getLabel(presetElement).value_or(QString()));
        copyText(preset->usertags, Desc::getUserTags(presetElement).value_or(QString()));
        for (const QDomElement& inputElement : Desc::getPresetInputs(presetElement).children()) {
            const std::optional<unsigned> uid = Desc::getUid(inputElement);
            const std::optional<QString> identifier = Desc::getIdentifier(inputElement);
            const std::optional<QString> valueText = Desc::getValue(inputElement);
            const std::optional<unsigned> code = Desc::getType(inputElement);
            // An incomplete entry is skipped, and the rest of the preset is still read.
            if (!uid || !identifier || !valueText || !code)
                continue;
            const QString spotColor = Desc::getSpotColorInfo(inputElement).value_or(QString());
            const unsigned typeFlags = typeFlagFromCode(*code);
            auto* input = new Content::PresetInput;
            input->uid.setValueWithoutHistory(*uid);
            input->identifier.setValueWithoutHistory(text(*identifier));
            input->type.setValueWithoutHistory(typeFlags);
            boost::any parsed;
            // Type 0, which includes images, and text that does not parse leave the entry without
            // a value. It is still added with its uid, identifier and type, and the graph does not
            // fail.
            if (typeFlags != 0 &&
                valueFromString(withSpotColor(*valueText, spotColor, typeFlags), typeFlags, QLatin1Char(','), parsed)) {
                try {
                    installValueByType(typeFlags, input->paramValue, input->spotColorInfo, parsed);
                } catch (const boost::bad_any_cast&) {
                    // A value of another kind leaves the preset input without a value.
                }
            }
            preset->presetinputs.pushBackWithoutHistory(input);
        }
        graph->qlmpresets.pushBackWithoutHistory(preset);
    }
    return true;
}

bool QLMASMDocumentReader::readMetadata(Content::Package* package, const QLMARDocument::Metadata& metadata)
{
    // The folder, its appender and the dependency uid are set up together at the first usable file
    // entry, so metadata of plain strings adds no folder and no dependency.
    Content::Group* folder = nullptr;
    std::optional<ContentAppender> resources;
    uint32_t dependencyUid = 0;
    for (const auto& entry : metadata) {
        if (!entry)
            continue;
        Content::TreeNode* node = nullptr;
        if (!entry->isFile) {
            auto* value = new Content::TreeValueStr;
            value->value.setValueWithoutHistory(text(entry->value));
            node = value;
        } else {
            const QString name = entry->value.mid(entry->value.lastIndexOf(QLatin1Char('/')) + 1);
            // A path ending in a slash has no file name, so the entry is dropped, metadata node
            // included.
            if (name.isEmpty())
                continue;
            if (!folder) {
                folder = Content::createGroup(QStringLiteral("Resources"), QString());
                appendContentObject(package->content, folder);
                // The appender works on the new folder's content, so it can only be made once the
                // folder exists. Later files reuse it.
                resources.emplace(folder->content);
                // The predicate turns no candidate down. The uid is kept because the dependency
                // and every resource URL written below must agree on it.
                dependencyUid = drawUid([](uint32_t) { return false; });
                package->dependencies.pushBackWithoutHistory(
                    Content::createDependency("?himself", dependencyUid, std::string(), 0, 0));
            }
            // The text after the last dot is passed as the type: "a.tar.gz" gives "gz", and a name
            // without a dot gives an empty string.
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            auto* resource = Content::createResource(name, std::string(), dot >= 0 ? text(name.mid(dot + 1)) : std::string(),
                                                     0, QString());
            // qCompress would write a length header even for no data, so an empty file is kept as
            // an empty array.
            const QByteArray compressed = entry->data.isEmpty() ? QByteArray() : qCompress(entry->data);
            resource->source.setValueWithoutHistory(
                Content::createBinEmbedded(compressed.toBase64(), unsigned(entry->data.size())));
            resources->append(resource);
            auto* value = new Content::TreeValueUrl;
            // The identifiers are read from the folder and the resource after appending, not from
            // the file name, so the URL matches what the package holds. With dependency uid 42 it
            // ends in "?dependency=42".
            value->value.setValueWithoutHistory("pkg:///" + folder->identifier.value() + "/" +
                                                resource->identifier.value() +
                                                "?dependency=" + std::to_string(dependencyUid));
            node = value;
        }
        node->name.setValueWithoutHistory(text(entry->key));
        package->metadata.pushBackWithoutHistory(node);
    }
    // Unusable entries are skipped, so metadata never makes the read fail.
    return true;
}

} // namespace Zelk::QLMDataControl
