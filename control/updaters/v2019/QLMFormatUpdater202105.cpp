/*
 * Brings model graphs to the form in which nodes list their outputs. The transform gathers the
 * graphs and the old-style tags in one walk, then updateNodes takes the part of a node's MDL path
 * after the structure prefix as the key into two tables. One table gives the output names written
 * as bridgings, the other the operands to insert. Both are function-local statics, built once and
 * shared by later updates. Bridging uids are hashed from the output names, so the same name yields
 * the same uid in any node or document.
 */
#include "control/updaters/v2019/QLMFormatUpdater202105.h"

#include "core/xml/XmlFunctions.h"
#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

// Node types with the same outputs share one add call. Spelling and case matter: the names are
// written to the document as identifiers and hashed into uids, so "Output", "output" and "out" are
// three different outputs.
std::map<QString, std::vector<QString>> buildStructureNodeOutputs()
{
    std::map<QString, std::vector<QString>> table;
    const auto add = [&](std::initializer_list<const char*> nodes, std::vector<QString> outputs) {
        // emplace keeps the first entry for a key, so a node type listed a second time would keep
        // its earlier outputs.
        for (const char* node : nodes)
            table.emplace(QLatin1String(node), outputs);
    };
    add({"AssetLoader", "BasisFromObjectSide", "Bend", "Collection5", "CurveBoolean", "CurveExtrude", "CurveOrient",
         "CurvePrimitive", "CurveSweep", "Decimate", "EditPolySubdPropertiesID", "ExtractCurveFromSubd",
         "GeometryBaking", "GeometrySampler", "Instantiate", "Jitter", "MatchObject", "Matrix", "Merge5",
         "MeshCleanup", "Mirror", "PatchIsoCurve", "Pattern2D", "PatternSweep", "PhysicsDrop",
         "PointCloudToWeightMap", "Primitive", "PutOn", "Rename", "ScatterOnCurves", "ScatterOnSubd",
         "ScatterOnSubdTopolCaractPlaces", "SceneTree", "SetMaterial", "SubdBox", "SubdPlane", "Subdivide",
         "Switch5", "TagMaterial", "Taper", "Transfer", "Transform", "Twist", "UVJitter", "UVProject", "UVStretch",
         "UVTransform", "WarpAlongEdges", "WrapFaces"},
        {"Output"});
    add({"Bool", "BoolToInt", "ExpandInstances", "Float", "FloatRandom", "FloatToInt", "FloatUnaryOperation", "Int",
         "IntRandom", "IntToBool", "IntToFloat", "Vector2", "Vector3", "Vector3Normalize"},
        {"output"});
    add({"DotProduct", "FloatBinaryOperation", "FloatCompare", "IntCompare", "LogicalOperator",
         "Vector3BinaryOperation", "Vector3Lerp"},
        {"out"});
    add({"IfElse_SceneTreeData", "IfElse_Vector2f", "IfElse_Vector3f", "IfElse_float", "IfElse_int", "IfElse_string"},
        {"result"});
    add({"FloatToVector2", "FloatToVector3"}, {"vector"});
    add({"BoundingBox"}, {"pointMin", "pointMax"});
    add({"CollisionPruning"}, {"Kept", "Pruned"});
    add({"CurveSplit"}, {"curves", "corners"});
    add({"Filter"}, {"kept", "filtered"});
    add({"Modulo"}, {"modulo"});
    add({"PBTransform"}, {"dynamicOutput", "passiveOutput"});
    add({"Vector2ToFloat"}, {"x", "y"});
    add({"Vector3Length"}, {"length"});
    add({"Vector3ToFloat"}, {"x", "y", "z"});
    return table;
}

struct NewOperand
{
    const char* name;
    const char* type;
    const char* value;
    // When false, no accept_connection leaf is written at all, rather than one holding 0.
    bool acceptsConnection;
};

// Operands a node type gained, inserted after the operand at a position of the old list;
// groups of one type run highest position first, so positions keep their old meaning.
struct OperandGroup
{
    const char* nodeType;
    // Zero-based index into the old child list: 3 means behind the fourth child. A list without
    // that child skips the group, so the CurveExtrude group at 11 needs at least 12 children.
    int after;
    std::vector<NewOperand> operands;
};

const std::vector<OperandGroup>& operandGroups()
{
    // For Transform, old operands o0 to o4 end up as o0, o1, o2, o3, uniformScaleFlag, o4,
    // uniformScale.
    static const std::vector<OperandGroup> groups{
        {"Transform", 4, {{"axisSystemParams.uniformScale", "float", "float(1)", false}}},
        {"Transform", 3, {{"axisSystemParams.uniformScaleFlag", "bool", "bool(false)", false}}},
        {"CurveExtrude",
         11,
         {{"startBevel", "bool", "bool(false)", false},
          {"startBevelMirror", "bool", "bool(false)", false},
          {"startBevelMode", "enum{structure::Structure::NodeCurveExtrude_Enum_startBevelMode}",
           "enum{structure::Structure::NodeCurveExtrude_Enum_startBevelMode}(0)", false},
          {"startWidth", "float", "float(0.5)", false},
          {"startSteepness", "float", "float(0.5)", false},
          {"startRepeat", "int", "int(1)", false},
          {"startSpace", "float", "float(0.300000012)", false}}},
        {"CurveExtrude",
         2,
         {{"twistBegin", "float", "float(0)", false},
          {"twistEnd", "float", "float(0)", false},
          {"taperBegin", "float", "float(1)", false},
          {"taperEnd", "float", "float(1)", false},
          {"segments", "int", "int(1)", false}}},
        {"CurveExtrude", 1, {{"extrusionPath", "custom{scenetree}", "custom{scenetree}()", true}}},
        {"GeometrySampler",
         2,
         {{"quality", "enum{structure::Structure::NodeGeometrySampler_Enum_quality}",
           "enum{structure::Structure::NodeGeometrySampler_Enum_quality}(1)", false}}},
    };
    return groups;
}

// QDomElement is a handle, so appending through the by-value parameter reaches the document.
// Bridgings keep the order of the identifiers, and QLMFormatUpdater202203StructureOutputNode
// depends on it when it connects to a root's first output.
void appendOutputBridgings(QDomElement implementation, const std::vector<QString>& identifiers)
{
    QDomElement bridgings = appendElement(implementation, QStringLiteral("outputBridgings"));
    for (const QString& identifier : identifiers) {
        QDomElement bridging = appendElement(bridgings, QStringLiteral("outputBridging"));
        appendLeaf(bridging, QStringLiteral("uid"), QString::number(QLMFormatUpdater202105::outputUid(identifier)));
        appendLeaf(bridging, QStringLiteral("identifier"), identifier);
    }
}

void addOperands(QDomElement implementation, const QString& nodeType)
{
    QDomElement operands = implementation.firstChildElement(QStringLiteral("mdl_operands"));
    // A node without an operand list keeps its new bridgings but gains no operands.
    if (operands.isNull())
        return;
    // QDomNodeList is live and would grow with the insertions below; the copy in before freezes
    // the old positions that the groups refer to.
    const QDomNodeList children = operands.childNodes();
    std::vector<QDomNode> before;
    for (int i = 0; i < children.count(); ++i)
        before.push_back(children.at(i));
    QDomDocument document = implementation.ownerDocument();
    for (const OperandGroup& group : operandGroups()) {
        if (nodeType != QLatin1String(group.nodeType) || group.after >= int(before.size()))
            continue;
        QDomNode at = before[std::size_t(group.after)];
        for (const NewOperand& operand : group.operands) {
            QDomElement element = document.createElement(QStringLiteral("mdloperandvalue"));
            appendLeaf(element, QStringLiteral("name"), QLatin1String(operand.name));
            appendLeaf(element, QStringLiteral("type"), QLatin1String(operand.type));
            appendLeaf(element, QStringLiteral("value"), QLatin1String(operand.value));
            QDomElement metaData = appendElement(element, QStringLiteral("mdl_operand_meta_data"));
            if (operand.acceptsConnection)
                appendLeaf(metaData, QStringLiteral("accept_connection"), QStringLiteral("1"));
            appendLeaf(metaData, QStringLiteral("is_default_value"), QStringLiteral("1"));
            // Moving on to the new element keeps a group's operands in table order; inserting
            // behind a fixed anchor would reverse them.
            at = operands.insertAfter(element, at);
        }
    }
}

void updateNodes(const QDomElement& graph)
{
    static const QString scenePath = QStringLiteral("structure::QuelmAtelion::Scene");
    const QList<QDomElement> nodes =
        elementsNamed(graph.firstChildElement(QStringLiteral("nodes")), QStringLiteral("mdl_node"));
    for (const QDomElement& node : nodes) {
        // The mdl_instance tag is the one QLMFormatUpdater202104 renames to, so nodes still under
        // the former tag are passed over.
        QDomElement implementation = Core::getChildElementByPath(
            node, {QStringLiteral("mdl_node_implementation"), QStringLiteral("mdl_node_implementation_mdl_instance")});
        if (implementation.isNull())
            continue;
        const QString path = childValue(implementation, QStringLiteral("mdl_path"));
        if (path.startsWith(structureNodePrefix)) {
            // "structure::Structure::NodeBend" gives "Bend", which gets the single bridging
            // "Output" and no operands.
            const QString type = path.mid(structureNodePrefix.size());
            const auto outputs = structureNodeOutputs().find(type);
            // An unlisted node type is left as it was, without an empty bridging list.
            if (outputs == structureNodeOutputs().end())
                continue;
            appendOutputBridgings(implementation, outputs->second);
            addOperands(implementation, type);
        } else if (path == scenePath) {
            // The scene path lacks the structure prefix and so has no table entry. Its output is
            // named here, in lower case unlike Bend's "Output", which also gives it a different
            // uid.
            appendOutputBridgings(implementation, {QStringLiteral("output")});
        }
    }
}

} // namespace

// Built at the first update, not at program load: most runs read no package that old.
const std::map<QString, std::vector<QString>>& structureNodeOutputs()
{
    static const std::map<QString, std::vector<QString>> outputs = buildStructureNodeOutputs();
    return outputs;
}
// Set up during static initialisation, unlike the table above, so initialisers of static objects
// in other files cannot count on it being ready.
const QString structureNodePrefix = QStringLiteral("structure::Structure::Node");

const FormatUpdaterTexts QLMFormatUpdater202105::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202105",
    nullptr,
    "Add `outputBridgings` on Model graph nodes, and make naming consistent in MDL",
    "Change `output_bridging` to `outputBridging` and `output_bridgings` to `outputBridgings` in "
    "`mdl_node_implementation_qlm_instance`.\nAdd `outputBridgings` on `mdl_node_implementation_mdl_instance`",
    "The Quelm model graph has been updated successfully",
};

// The result is stored in documents, so changing the computation would give new bridgings uids
// that differ from those already written for the same names.
std::uint32_t QLMFormatUpdater202105::outputUid(const QString& identifier)
{
    // The start value and the multiplier are the standard 64-bit FNV constants. The product wraps
    // modulo 2^64, which unsigned arithmetic defines. An empty identifier skips the loop and
    // yields the folded start value.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : identifier.toUtf8()) {
        // char may be signed: without the cast, a UTF-8 byte such as 0xC3 would be sign-extended
        // and flip the upper 56 bits of the hash too.
        hash ^= std::uint8_t(byte);
        hash *= 1099511628211ull;
    }
    // XOR of the two halves lets the upper 32 bits count as well: halves 1 and 3 give 2.
    return std::uint32_t(hash >> 32) ^ std::uint32_t(hash);
}

bool QLMFormatUpdater202105::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    // One walk: the nodes' update below adds no element of the renamed names and removes none.
    const std::vector<QList<QDomElement>> found = elementsNamed(
        document, {QStringLiteral("mdl_graph"), QStringLiteral("output_bridging"), QStringLiteral("output_bridgings")});
    bool modelGraph = false;
    // The lists follow the order of the names asked for: 0 holds the graphs, 1 output_bridging, 2
    // output_bridgings.
    for (const QDomElement& graph : found[0]) {
        if (!isModelGraph(graph))
            continue;
        updateNodes(graph);
        // Set even when no node of the graph qualified, so a document with a model graph counts as
        // changed.
        modelGraph = true;
    }
    QDomElement package = document.documentElement();
    // With a root element other than "package" the nodes are still updated, but no feature is
    // declared.
    if (modelGraph && package.tagName() == QLatin1String("package")) {
        // Declared once per document, even beside an existing declaration.
        QDomElement option =
            appendElement(appendElement(package, QStringLiteral("featureVersions")), QStringLiteral("option"));
        appendLeaf(option, QStringLiteral("name"), QStringLiteral("structure"));
        appendLeaf(option, QStringLiteral("value"), QStringLiteral("0"));
    }
    bool renamed = false;
    // The renaming is not tied to model graphs: it covers the old tags of the whole document, and
    // alone it is enough to report a change.
    for (const auto& [index, to] : {std::pair{1, "outputBridging"}, std::pair{2, "outputBridgings"}}) {
        for (QDomElement element : found[std::size_t(index)]) {
            element.setTagName(QLatin1String(to));
            renamed = true;
        }
    }
    return modelGraph || renamed;
}

} // namespace Zelk::QLMDataControl
