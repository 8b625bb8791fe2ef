/*
 * Writes the XML description of a cooked graph to a stream and returns the external files gathered
 * on the way. writeDescription groups the bound outputs and the inputs by owning graph, then has
 * buildAlterations work out which outputs depend on which input. This must be finished before any
 * input is written, because each input element lists the outputs it alters. Global inputs come
 * first, then one element per graph with its presets, groups, outputs and inputs, and last the
 * package metadata. One ExternalFiles list is passed by reference through the writers and collects
 * the files the text refers to.
 */
#include "cooker/writers/DescriptionWriter.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/PresetStruct.h"
#include "cooker/writers/AssemblyQueries.h"
#include "cooker/writers/DescriptionText.h"
#include "cooker/writers/XmpWriter.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/urls/PkgUrl.h"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/static_visitor.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

namespace Content = QLMData::Content;

using AlterationMap = std::map<std::uint32_t, std::set<std::uint32_t>>;

// An input whose graph has exactly this URL goes into the global block and not under a graph
// element.
const QString DescribedRootUrl = QStringLiteral("static");

// What is collected for one graph element before it is written. The pointers are borrowed from the
// structures reached through the root graph and must not outlive them. A null owner stands for
// outputs or inputs without a graph; writeGraphElement logs such an entry and writes nothing for
// it.
struct DescribedGraph
{
    const GraphStruct* owner = nullptr;
    std::vector<BoundOutput> outputs;
    std::vector<const ParamInputStruct*> inputs;
};

// Found by exact URL equality, appended when missing: graphs keep their first appearance.
DescribedGraph& describedGraphOf(std::vector<DescribedGraph>& graphs, const GraphStruct* owner)
{
    for (DescribedGraph& graph : graphs)
        if (graph.owner == owner || (graph.owner && owner && graph.owner->url == owner->url))
            return graph;
    // Growing the vector may move its elements, so a returned reference holds only until the next
    // call. The callers push into it at once and do not keep it.
    graphs.push_back(DescribedGraph{owner, {}, {}});
    return graphs.back();
}

// Widget kinds of inputs.
enum class WidgetKind : int {
    NoWidget = 0,
    SliderWidget = 1,
    AngleWidget = 2,
    ColorWidget = 3,
    ToggleButtonWidget = 4,
    EnumButtonsWidget = 5,
    ComboBoxWidget = 6,
    TransformationWidget = 7,
    StraightTransformWidget = 8,
    PositionWidget = 9,
    ReversePositionWidget = 10,
    ImageWidget = 11,
};

// Ties the widget name of an input to the kind that selects its child element and to the text
// written in the widget attribute. Name and attribute can differ: "buttons" is written as
// "togglebutton", and both "sizepow2" and "slider" are written as "slider".
struct WidgetEntry
{
    const char* name;
    WidgetKind kind;
    const char* attribute;
};

// Sorted by name in byte order.
constexpr WidgetEntry DescribedWidgets[] = {
    {"angle", WidgetKind::AngleWidget, "angle"},
    {"buttons", WidgetKind::ToggleButtonWidget, "togglebutton"},
    {"color", WidgetKind::ColorWidget, "color"},
    {"dropdownlist", WidgetKind::ComboBoxWidget, "combobox"},
    {"enumbuttons", WidgetKind::EnumButtonsWidget, "enumbuttons"},
    {"position", WidgetKind::PositionWidget, "position"},
    {"reverseposition", WidgetKind::ReversePositionWidget, "reverseposition"},
    {"sizepow2", WidgetKind::SliderWidget, "slider"},
    {"slider", WidgetKind::SliderWidget, "slider"},
    {"straighttransform", WidgetKind::StraightTransformWidget, "straighttransform"},
    {"transformation", WidgetKind::TransformationWidget, "transformation"},
};

const WidgetEntry* findDescribedWidget(const char* name)
{
    // The binary search relies on the table's order; an entry added out of place could be missed.
    // name must not be null, as strcmp reads it.
    const auto it = std::lower_bound(std::begin(DescribedWidgets), std::end(DescribedWidgets), name,
                                     [](const WidgetEntry& entry, const char* wanted) {
                                         return std::strcmp(entry.name, wanted) < 0;
                                     });
    // lower_bound gives the first entry not less than the name, not necessarily a match: "knob"
    // lands on "position" and is turned down by this comparison.
    return it != std::end(DescribedWidgets) && std::strcmp(it->name, name) == 0 ? &*it : nullptr;
}

// Takes the raw engine type. writeInputDescription folds 255 into 5 for the type it prints, but
// keeps the raw code for the tests that must tell the two apart.
bool isDescribedImage(std::uint32_t typeCode)
{
    return typeCode == 5 || typeCode == 255;
}

// Whether any numeric component differs from 0 (NaN does); false for other alternatives.
struct DescribedNonZeroTest : boost::static_visitor<bool>
{
    bool operator()(unsigned int v) const { return v != 0; }
    // Negative zero compares equal to 0 and so counts as zero.
    bool operator()(float v) const { return !(v == 0.0f); }
    template <class T, int N>
    bool operator()(const Data::Vec<T, N>& v) const
    {
        for (int i = 0; i < N; ++i)
            if (!(v[i] == T(0)))
                return true;
        return false;
    }
    // apply_visitor needs a call for every alternative of the variant; this one takes those
    // without an overload of their own, such as strings. The vector overload is more specialised
    // and wins over it.
    template <class Other>
    bool operator()(const Other&) const
    {
        return false;
    }
};

bool hasNonZeroComponent(const ParamValue& value)
{
    const DescribedNonZeroTest test;
    return boost::apply_visitor(test, value);
}

// The result is already escaped for string values, so callers put it between quotes as it is. When
// writeParamValue rejects the value the text is empty, and the caller's attribute appears with an
// empty value.
std::string valueText(std::uint32_t typeFlags, const ParamValue& value)
{
    std::ostringstream text;
    writeParamValue(text, typeFlags, value);
    return text.str();
}

// The fallback is returned unchecked and may itself be null; the callers pass the result to
// escapeXmlText, which turns null into an empty text.
const char* textOr(const char* text, const char* fallback)
{
    return text && *text ? text : fallback;
}

void writeMetadataOf(std::ostream& out, int indentation, const Content::Tree* metadata, ExternalFiles& files,
                     CookContext& context)
{
    if (metadata)
        writeXmp(out, indentation, *metadata, files, context);
}

// Looks the input up again by identifier in the content graph, where the metadata tree is kept.
// Null comes back for a missing owner, content graph or identifier and when nothing matches; with
// duplicate identifiers the first one wins. The returned pointer leads into the content graph and
// is valid only as long as that lives.
const Content::Tree* inputMetadata(const GraphStruct* owner, const char* identifier)
{
    const Content::Graph* graph = owner ? owner->content.get() : nullptr;
    if (!graph || !identifier)
        return nullptr;
    for (const Data::BaseObject* item : graph->paraminputs) {
        // The cast is unchecked: paraminputs must hold nothing but ParamInput objects.
        const auto* input = static_cast<const Content::ParamInput*>(item);
        if (input->identifier.value() == identifier)
            return &input->metadata;
    }
    return nullptr;
}

// Same lookup as inputMetadata, over the graph's outputs.
const Content::Tree* outputMetadata(const GraphStruct* owner, const char* identifier)
{
    const Content::Graph* graph = owner ? owner->content.get() : nullptr;
    if (!graph || !identifier)
        return nullptr;
    for (const Data::BaseObject* item : graph->graphOutputs) {
        const auto* output = static_cast<const Content::GraphOutput*>(item);
        if (output->identifier.value() == identifier)
            return &output->metadata;
    }
    return nullptr;
}

void writeSliderElement(std::ostream& out, const ParamInputStruct& input, std::uint32_t typeCode)
{
    // The default upper bound depends on the type code and is then repeated per component: without
    // a max property, code 2 gives "1,1,1", code 9 gives "10,10,10" and code 4 gives "10".
    const char* defaultMax = typeCode <= 3 ? "1" : "10";
    out << "\t\t\t\t\t\t<guislider  min=\""
        << escapeXmlText(repeatComponents(input.findGuiProperty("min", "0"), typeCode)) << "\" max=\""
        << escapeXmlText(repeatComponents(input.findGuiProperty("max", defaultMax), typeCode)) << '"';
    // The flag counts as set for every text other than exactly "0"; the "0" passed as fallback
    // keeps it off when the property is not given.
    if (std::string_view(input.findGuiProperty("clamp", "0")) != "0")
        out << " clamp=\"on\"";
    if (std::string_view(input.findGuiProperty("isRandomizable", "0")) != "0")
        out << " isRandomizable=\"on\"";
    // The null fallback lets writeOptionalAttribute leave out a property that is not given.
    for (const char* name : {"step", "label0", "label1", "label2", "label3"})
        writeOptionalAttribute(out, name, input.findGuiProperty(name, nullptr));
    out << "/>\n";
}

// Unlike the slider, the bounds are written once and not repeated per component; the type code
// only selects the default maximum.
void writeAngleElement(std::ostream& out, const ParamInputStruct& input, std::uint32_t typeCode)
{
    out << "\t\t\t\t\t\t<guiangle  min=\"" << escapeXmlText(input.findGuiProperty("min", "0")) << "\" max=\""
        << escapeXmlText(input.findGuiProperty("max", typeCode <= 3 ? "1" : "10")) << '"';
    if (std::string_view(input.findGuiProperty("clamp", "0")) != "0")
        out << " clamp=\"on\"";
    writeOptionalAttribute(out, "step", input.findGuiProperty("step", nullptr));
    out << "/>\n";
}

void writeComboBoxElement(std::ostream& out, const ParamInputStruct& input)
{
    out << "\t\t\t\t\t\t<guicombobox>\n";
    // "2;0;Low;1;High" splits into five parts: the count 2 is passed over, then 0/Low and 1/High
    // become items. The count is not compared with the pairs that follow. The fallback "0" holds a
    // count only and gives an empty list.
    const QStringList parts =
        QString::fromUtf8(input.findGuiProperty("parameters", "0")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The first part is the item count; then value/text pairs (a last value without text
    // gets an empty text).
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        const std::string value = parts[i].toStdString();
        const std::string text = i + 1 < parts.size() ? parts[i + 1].toStdString() : std::string();
        out << "\t\t\t\t\t\t\t<guicomboboxitem value=\"" << escapeXmlText(value) << "\" text=\"" << escapeXmlText(text)
            << "\"/>\n";
    }
    out << "\t\t\t\t\t\t</guicombobox>\n";
}

// Writes one input element, for graph inputs and for global ones. The identity, type, default and
// altered outputs come first; global inputs and those with an identifier starting with a dollar
// sign end there, the others go on with their GUI block and metadata. alterations must already
// cover the whole graph.
void writeInputDescription(std::ostream& out, const ParamInputStruct& input, bool isGlobal,
                           const AlterationMap& alterations, ExternalFiles& files, CookContext& context)
{
    const std::uint32_t typeCode = input.engineType == 255 ? 5 : input.engineType;
    out << "\t\t\t\t<input uid=\"" << input.uid << '"';
    if (isGlobal)
        out << " pkgurl=\""
            << escapeXmlText(
                   (input.graph ? input.graph->url : QString()).replace(QLatin1String(":///"), QLatin1String("://")).toStdString())
            << '"';
    out << " identifier=\"" << escapeXmlText(input.identifier) << "\"\n";
    // Tags made of line feeds alone become empty here, and the attribute is then left out.
    if (const std::string tags = removeLineFeeds(input.userTags); !tags.empty())
        out << "\t\t\t\t\tusertag=\"" << escapeXmlText(tags) << "\"\n";
    out << "\t\t\t\t\ttype=\"" << typeCode << '"';
    if (input.defaultValue) {
        // An image default is written only if some component differs from zero, while other types
        // always show theirs: a float input at 0 still gets default="0".
        const bool written = !isDescribedImage(input.engineType) || hasNonZeroComponent(input.defaultValue->value);
        if (written)
            out << " default=\"" << valueText(input.defaultValue->type, input.defaultValue->value) << '"';
    }
    if (input.spotColor != 0)
        out << " spotcolorinfo=\"" << input.spotColor << ',' << escapeXmlText(input.spotColorName) << '"';
    out << " alteroutputs=\"";
    // The uids come from a std::set, so they are written in ascending order and without
    // duplicates: 7 and 3 give "3,7". An input missing from the map gets an empty list.
    if (const auto entry = alterations.find(input.uid); entry != alterations.end()) {
        const char* separator = "";
        for (std::uint32_t uid : entry->second) {
            out << separator << uid;
            separator = ",";
        }
    }
    out << "\" alternodes=\"0\"";
    if (isGlobal || (input.identifier && input.identifier[0] == '$')) {
        out << "/>\n";
        return;
    }

    const char* widgetName = input.widget;
    if (widgetName && std::string_view(widgetName) == "functionbutton") {
        cookerLog.warning(QStringLiteral("Input %1 has a widget type 'functionbutton', which is not supported in "
                                         "integrations. The input will be published with no widget type.")
                              .arg(QString::fromUtf8(input.identifier ? input.identifier : "")));
        // With the name cleared, the input is handled like one without a widget: an image input
        // still gets the image widget below, any other gets no widget attribute.
        widgetName = nullptr;
    }
    WidgetKind kind = WidgetKind::NoWidget;
    out << ">\n\t\t\t\t\t<inputgui";
    // A known widget name takes precedence over the engine type, so an image input with the
    // "color" widget keeps it. An unknown name is passed over silently.
    if (const WidgetEntry* entry = widgetName && *widgetName ? findDescribedWidget(widgetName) : nullptr) {
        kind = entry->kind;
        out << " widget=\"" << entry->attribute << '"';
    } else if (isDescribedImage(input.engineType)) {
        kind = WidgetKind::ImageWidget;
        out << " widget=\"image\"";
    }
    out << " label=\"" << escapeXmlText(textOr(input.label, input.identifier)) << '"';
    writeOptionalAttribute(out, "description", input.description);
    out << " showas=\"" << (input.showAsPin ? "pin" : "tweak") << '"';
    writeOptionalAttribute(out, "visibleif", input.visibleIf);
    writeOptionalAttribute(out, "group", input.group);
    out << ">\n";
    switch (kind) {
    case WidgetKind::SliderWidget: writeSliderElement(out, input, typeCode); break;
    case WidgetKind::AngleWidget: writeAngleElement(out, input, typeCode); break;
    case WidgetKind::ToggleButtonWidget:
    case WidgetKind::EnumButtonsWidget:
        out << "\t\t\t\t\t\t<guibutton ";
        writeOptionalAttribute(out, "label0", input.findGuiProperty("label0", nullptr));
        writeOptionalAttribute(out, "label1", input.findGuiProperty("label1", nullptr));
        out << "/>\n";
        break;
    case WidgetKind::ComboBoxWidget: writeComboBoxElement(out, input); break;
    case WidgetKind::ImageWidget:
        // The raw engineType is tested here because typeCode is 5 for both kinds of image: 5 gives
        // grayscale, 255 gives color.
        out << "\t\t\t\t\t\t<guiimage  colortype=\"" << (input.engineType == 5 ? "grayscale" : "color")
            << "\" format=\"" << (input.imageFormat < 2 ? "fixed" : "float") << "\">\n";
        writeChannels(out, input.usages);
        out << "\t\t\t\t\t\t</guiimage>\n";
        break;
    // The color, position and transformation kinds, like an input with no widget, have no child
    // element of their own; the widget attribute says it all.
    default: break;
    }
    writeChannels(out, input.usages);
    out << "\t\t\t\t\t</inputgui>\n";
    writeMetadataOf(out, 5, inputMetadata(input.graph, input.identifier), files, context);
    out << "\t\t\t\t</input>\n";
}

// Writes one output element. The uid and the size come from the binding, everything else from the
// bound output structure, which must not be null.
void writeOutputDescription(std::ostream& out, const BoundOutput& bound, ExternalFiles& files, CookContext& context)
{
    const GraphOutputStruct& output = *bound.output;
    out << "\t\t\t\t<output uid=\"" << bound.uid << "\" identifier=\"" << escapeXmlText(output.identifier) << "\"\n";
    if (const std::string tag = removeLineFeeds(output.userTag); !tag.empty())
        out << "\t\t\t\t\tusertag=\"" << escapeXmlText(tag) << "\"\n";
    out << "\t\t\t\t\ttype=\"" << output.engineType << '"';
    if (output.engineType == 5) {
        // Turns a log2 size into pixels: 10 gives 1024. Anything outside 0 to 30 gives 0, because
        // a negative shift is undefined and 1 << 31 does not fit a positive int.
        const auto side = [](int log2) { return log2 >= 0 && log2 < 31 ? 1 << log2 : 0; };
        out << " format=\"" << output.format << "\" width=\"" << side(bound.sizeLog2[0]) << "\" height=\""
            << side(bound.sizeLog2[1]) << "\" mipmaps=\"" << output.mipmaps << '"';
        if (bound.dynamicSize)
            out << " dynamicsize=\"yes\"";
    }
    out << ">\n\t\t\t\t\t<outputgui label=\"" << escapeXmlText(textOr(output.label, output.identifier)) << '"';
    writeOptionalAttribute(out, "description", output.description);
    writeOptionalAttribute(out, "group", output.group);
    writeOptionalAttribute(out, "visibleif", output.visibleIf);
    // The type is a flag value, tested by range: 512 (0x200) falls under 0xF00 and gives float, 64
    // (0x40) falls under 0xF0 and gives integer. Whatever fits none of the tests is called an
    // image.
    const char* typeGui = (output.type & 0xF00) ? "float"
                          : (output.type & 0xF0) ? "integer"
                          : output.type == 4     ? "boolean"
                                                 : "image";
    out << " typegui=\"" << typeGui << "\">\n";
    writeChannels(out, output.usages);
    out << "\t\t\t\t\t</outputgui>\n";
    writeMetadataOf(out, 5, outputMetadata(output.graph, output.identifier), files, context);
    out << "\t\t\t\t</output>\n";
}

void writePresets(std::ostream& out, const GraphStruct& graph)
{
    out << "\t\t\t<qlmpresets count=\"" << std::uint64_t(graph.presets.size()) << "\">\n";
    for (const auto& preset : graph.presets) {
        out << "\t\t\t\t<qlmpreset label=\"" << escapeXmlText(preset->label);
        // The label attribute is still open at this point: its closing quote is the first
        // character of whichever text comes next, the usertags piece or the end of the tag.
        if (preset->userTags && *preset->userTags)
            out << "\" usertags=\"" << escapeXmlText(preset->userTags);
        out << "\">\n";
        for (const auto& input : preset->inputs) {
            out << "\t\t\t\t\t<presetinput identifier=\"" << escapeXmlText(input->identifier) << "\" type=\""
                << std::int32_t(input->engineType) << "\" uid=\"" << input->uid << "\" value=\""
                << valueText(input->type, input->value) << '"';
            if (input->spotColor != 0)
                out << " spotcolorinfo=\"" << input->spotColor << ',' << escapeXmlText(input->spotColorName) << '"';
            out << ">\n\t\t\t\t\t</presetinput>\n";
        }
        out << "\t\t\t\t</qlmpreset>\n";
    }
    out << "\t\t\t</qlmpresets>\n";
}

// Lists each group named by an input once, in order of first appearance. Groups named only by
// outputs are not listed. The views point into the inputs' own strings, which must stay alive
// during the call.
void writeGuiGroups(std::ostream& out, const std::vector<const ParamInputStruct*>& inputs)
{
    std::vector<std::string_view> groups;
    for (const ParamInputStruct* input : inputs)
        if (input->group && *input->group && std::find(groups.begin(), groups.end(), input->group) == groups.end())
            groups.emplace_back(input->group);
    if (groups.empty()) {
        out << "\t\t\t<guigroups/>\n";
        return;
    }
    out << "\t\t\t<guigroups>\n";
    for (std::string_view group : groups) {
        const std::string name = escapeXmlText(group);
        out << "\t\t\t\t<guigroup identifier=\"" << name << "\" label=\"" << name << "\"/>\n";
    }
    out << "\t\t\t</guigroups>\n";
}

// Writes one graph element with all its parts, and appends the graph's icon to files. described is
// not const because its outputs and inputs are sorted in place.
void writeGraphElement(std::ostream& out, DescribedGraph& described, const AlterationMap& alterations,
                       ExternalFiles& files, CookContext& context)
{
    const GraphStruct* graph = described.owner;
    if (!graph) {
        cookerLog.error(QStringLiteral("An invalid graph entry was found in the compiled graphs"));
        return;
    }
    QString url = graph->url;
    QLMDataControl::PkgUrl::removeDependency(url);
    const std::string label = graph->label && *graph->label ? std::string(graph->label)
                                                            : url.mid(url.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
    out << "\t\t<graph pkgurl=\"" << escapeXmlText(toDescriptionUrl(graph->url).toStdString()) << "\" label=\""
        << escapeXmlText(label) << '"';
    writeOptionalAttribute(out, "primaryinput", graph->primaryInput);
    writeOptionalAttribute(out, "graphtype", graph->graphType);
    writeOptionalAttribute(out, "keywords", graph->keywords);
    writeOptionalAttribute(out, "description", graph->description);
    writeOptionalAttribute(out, "category", graph->category);
    writeOptionalAttribute(out, "author", graph->author);
    writeOptionalAttribute(out, "authorurl", graph->authorUrl);
    // The temporary string lives until the end of the statement, so its c_str stays valid during
    // the call.
    writeOptionalAttribute(out, "usertag", removeLineFeeds(graph->userTags).c_str());
    if (graph->hideInLibrary)
        out << " hideInLibrary=\"on\"";
    const float* size = graph->physicalSize;
    // One axis that is not zero is enough to write all three: 0, 0 and 2.5 give "0,0,2.5".
    if (!(size[0] == 0.0f) || !(size[1] == 0.0f) || !(size[2] == 0.0f))
        out << " physicalSize=\"" << formatFloat(size[0]) << ',' << formatFloat(size[1]) << ',' << formatFloat(size[2])
            << '"';
    // The attribute and the file entry go together, so the description never names an icon that
    // was not added to the list. The attribute holds the escaped name, the file entry the plain
    // one.
    if (!graph->iconFileName.empty() && !graph->iconData.empty()) {
        const std::string name = escapeXmlText(graph->iconFileName);
        if (!name.empty()) {
            out << " icon=\"" << name << '"';
            files.push_back(makeExternalFile(graph->iconFileName, graph->iconData));
        }
    }
    out << ">\n";
    writePresets(out, *graph);
    // This runs before the inputs are sorted, so the groups follow the order in which the inputs
    // were collected and not their index.
    writeGuiGroups(out, described.inputs);

    // Outputs with equal index keep the order in which they were bound, which keeps the text
    // repeatable.
    std::stable_sort(described.outputs.begin(), described.outputs.end(),
                     [](const BoundOutput& a, const BoundOutput& b) { return a.output->index < b.output->index; });
    out << "\t\t\t<outputs count=\"" << std::uint64_t(described.outputs.size()) << "\">\n";
    for (const BoundOutput& output : described.outputs)
        writeOutputDescription(out, output, files, context);
    out << "\t\t\t</outputs>\n\t\t\t<inputs count=\"" << std::uint64_t(described.inputs.size()) << "\">\n";
    std::stable_sort(described.inputs.begin(), described.inputs.end(),
                     [](const ParamInputStruct* a, const ParamInputStruct* b) { return a->index < b->index; });
    for (const ParamInputStruct* input : described.inputs)
        writeInputDescription(out, *input, false, alterations, files, context);
    out << "\t\t\t</inputs>\n";
    if (const Content::Graph* content = graph->content.get())
        writeXmp(out, 3, content->metadata, files, context);
    out << "\t\t</graph>\n";
}

// For every input uid, the outputs whose result depends on it: bound outputs flow from
// consumers to producers (nodes hold producers first), then to the inputs a node's programs read.
AlterationMap buildAlterations(const GraphStruct& root)
{
    // Each node's boundOutputs must already hold the uids bound directly to it; writeDescription
    // puts them there. With A feeding B and B feeding C, and output 7 bound to C, the walk visits
    // C, B, A: 7 is copied to B, then to A, and every input read by one of the three lists 7. One
    // pass is enough because a node is reached after all its consumers. The sets in the nodes stay
    // enlarged afterwards.
    AlterationMap alterations;
    for (auto node = root.nodes.rbegin(); node != root.nodes.rend(); ++node) {
        const boost::container::flat_set<int>& bound = (*node)->boundOutputs;
        for (const Connection& connection : (*node)->inputs)
            if (connection.source && connection.source != node->get())
                connection.source->boundOutputs.insert(bound.begin(), bound.end());
        for (std::uint32_t uid : (*node)->uidList) {
            std::set<std::uint32_t>& outputs = alterations[uid];
            for (int output : bound)
                outputs.insert(std::uint32_t(output));
        }
    }
    return alterations;
}

} // namespace

// Writes the whole description and returns the files that go with it. The graph is const, but the
// boundOutputs of its nodes are changed along the way.
ExternalFiles writeDescription(std::ostream& out, const GraphStruct& root, CookContext& context,
                               const Data::DataPointerBox<Content::Package>& package, std::uint32_t asmuid,
                               std::uint32_t cookerBuild)
{
    ExternalFiles files;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qlmdescription SYSTEM \"qlmdescription.dtd\">\n"
           "<qlmdescription formatversion=\"2.1\" asmuid=\""
        << asmuid << '"';
    // The build number would make the same content give different text from one build to the next,
    // so a deterministic cook leaves it out.
    if (!context.hasOption(CookContext::OptionDeterministic))
        out << " cookerbuild=\"" << cookerBuild << '"';
    out << " content=\"full\">\n";

    std::vector<DescribedGraph> graphs;
    // Outputs are grouped before inputs, so graphs appear in the order of their first bound
    // output, and those that only have inputs follow.
    for (const BoundOutput& output : bindOutputs(root)) {
        describedGraphOf(graphs, output.output->graph).outputs.push_back(output);
        // This seeds the walk of buildAlterations, so the loop has to be complete before that
        // call. The uid is kept as an int and cast back there.
        output.node->boundOutputs.insert(int(output.uid));
    }
    const AlterationMap alterations = buildAlterations(root);
    std::vector<const ParamInputStruct*> globals;
    for (const auto& [uid, input] : root.inputs) {
        if (input->graph && input->graph->url == DescribedRootUrl)
            globals.push_back(input.get());
        else
            describedGraphOf(graphs, input->graph).inputs.push_back(input.get());
    }

    // Global inputs keep the order of root.inputs; unlike those of a graph they are not sorted by
    // index.
    if (!globals.empty()) {
        out << "\t<global>\n\t\t\t<inputs count=\"" << std::uint64_t(globals.size()) << "\">\n";
        for (const ParamInputStruct* input : globals)
            writeInputDescription(out, *input, true, alterations, files, context);
        out << "\t\t\t</inputs>\n\t</global>\n";
    }
    out << "\t<graphs count=\"" << std::uint64_t(graphs.size()) << "\">\n";
    for (DescribedGraph& graph : graphs)
        writeGraphElement(out, graph, alterations, files, context);
    out << "\t</graphs>\n";
    if (const Content::Package* alive = package.get())
        writeXmp(out, 1, alive->metadata, files, context);
    out << "</qlmdescription>\n";
    // Called last, with the same list that the icon and metadata writers have been given.
    writeMetadataJson(package, files);
    return files;
}

} // namespace Zelk::Cooker::Detail
