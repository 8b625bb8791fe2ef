/*
 * Rewrites MDL constant nodes that hold an operand array and own a connections element into array
 * constructor nodes, directly in the DOM. transform finds the candidates and hands each one, with
 * its surrounding elements, to migrate. There the array elements are read into a vector of items,
 * existing connections are renamed from element names to positional identifiers, and each item
 * left unconnected gets a constant node wired to its position. An item's index in that vector ties
 * operands, identifiers and new nodes together.
 */
#include "control/updaters/v2019/QLMFormatUpdater201904.h"

#include "core/log/Log.h"
#include "control/updaters/framework/DocumentUids.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <QSet>

#include <optional>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

const Core::Log::ChannelLogger s_arrayLog("qlmupdater/201904");

// One array element that passed readItem, so none of the three strings is empty. The name matches
// connections; type and value go into a constant node when nothing is connected.
struct Item
{
    QString name;
    QString type;
    QString value;
};

// Index 0 has no suffix and the others carry their index: 0 gives "element", 1 gives "element:1",
// 2 gives "element:2".
QString elementIdentifier(int index)
{
    return index == 0 ? QStringLiteral("element") : QStringLiteral("element:%1").arg(index);
}

// The item of one "mdloperandvalue", or none after logging why it is dropped.
std::optional<Item> readItem(const QDomElement& element)
{
    const char* const names[] = {"name", "type", "value"};
    QDomElement children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = element.firstChildElement(QLatin1String(names[i]));
        if (children[i].isNull()) {
            s_arrayLog.error(
                QStringLiteral("element '%1' not found while iterating array mdloperandvalue").arg(names[i]));
            return std::nullopt;
        }
    }
    QString values[3];
    for (int i = 0; i < 3; ++i) {
        // attribute() returns an empty string for a missing attribute too, so an absent "v" and an
        // empty one are both rejected.
        values[i] = children[i].attribute(QStringLiteral("v"));
        if (values[i].isEmpty()) {
            s_arrayLog.error(
                QStringLiteral("empty attribute '%1' found while iterating mdloperandvalue").arg(names[i]));
            return std::nullopt;
        }
    }
    return Item{values[0], values[1], values[2]};
}

// Adds one annotation with one mdl::string operand per parameter name. The element is passed by
// value, but a QDomElement is a handle to a shared node, so the additions land in the caller's
// tree.
void appendAnnotation(QDomElement annotations, const QString& signature, std::initializer_list<const char*> parameters)
{
    QDomElement annotation = appendElement(annotations, QStringLiteral("mdl_annotation"));
    appendLeaf(annotation, QStringLiteral("mdl_path"), signature);
    QDomElement operands = appendElement(annotation, QStringLiteral("mdl_operands"));
    for (const char* parameter : parameters) {
        QDomElement operand = appendElement(operands, QStringLiteral("mdloperandvalue"));
        appendLeaf(operand, QStringLiteral("name"), QLatin1String(parameter));
        appendLeaf(operand, QStringLiteral("type"), QStringLiteral("mdl::string"));
        appendLeaf(operand, QStringLiteral("value"), QString());
    }
}

// A docked constant node holding one element's value.
QDomElement constantNode(QDomDocument& document, const Item& item, const QString& position, std::uint32_t uid)
{
    static const QString typePrefix = QStringLiteral("mdl::");
    QDomElement node = document.createElement(QStringLiteral("mdl_node"));
    appendLeaf(node, QStringLiteral("uid"), QString::number(uid));
    QDomElement constant = appendElement(appendElement(node, QStringLiteral("mdl_node_implementation")),
                                         QStringLiteral("mdl_node_implementation_constant"));
    QDomElement operand =
        appendElement(appendElement(constant, QStringLiteral("mdl_operands")), QStringLiteral("mdloperandvalue"));
    // The operand is named after its type without the prefix: "mdl::float" gives the name "float",
    // while the type leaf keeps "mdl::float". A type without the prefix serves as the name
    // unchanged.
    appendLeaf(operand, QStringLiteral("name"),
               item.type.startsWith(typePrefix) ? item.type.mid(typePrefix.size()) : item.type);
    appendLeaf(operand, QStringLiteral("type"), item.type);
    appendLeaf(operand, QStringLiteral("value"), item.value);
    QDomElement annotations = appendElement(constant, QStringLiteral("mdl_annotations"));
    appendAnnotation(annotations, QStringLiteral("mdl::anno::description(string)"), {"description"});
    appendAnnotation(annotations, QStringLiteral("mdl::anno::display_name(string)"), {"name"});
    appendAnnotation(annotations, QStringLiteral("mdl::anno::in_group(string,string,string)"),
                     {"group", "subgroup", "subsubgroup"});
    appendAnnotation(annotations, QStringLiteral("mdl::anno::usage(string)"), {"hint"});
    QDomElement layout = appendElement(node, QStringLiteral("GUILayout"));
    appendLeaf(layout, QStringLiteral("gpos"), position);
    appendLeaf(layout, QStringLiteral("docked"), QStringLiteral("1"));
    appendLeaf(layout, QStringLiteral("dockDistance"), QStringLiteral("192 -81.6128082"));
    return node;
}

// Builds the constructor in full before it takes the constant's place, because the array is read
// from inside the constant. With elements a, b and c and one connection to b, that connection
// becomes "element:1", and a and c get constant nodes connected as "element" and "element:2".
void migrate(QDomDocument& document, QDomElement constant, QDomElement implementation, QDomElement node,
             QDomElement array, QDomElement connections, QDomElement graph, DocumentUids& uids)
{
    QDomElement constructor = document.createElement(QStringLiteral("mdl_node_implementation_mdl_instance"));
    appendLeaf(constructor, QStringLiteral("mdl_path"), QStringLiteral("mdl::T[](...)"));
    QDomElement operands = appendElement(constructor, QStringLiteral("mdl_operands"));

    // Every constant node added for this array gets this one position. A missing GUILayout or gpos
    // only yields a null element, which has no "v" and so leads to the fallback.
    const QDomElement gpos = node.firstChildElement(QStringLiteral("GUILayout")).firstChildElement(QStringLiteral("gpos"));
    const QString position = gpos.hasAttribute(QStringLiteral("v")) ? gpos.attribute(QStringLiteral("v"))
                                                                     : QStringLiteral("0 0 0");

    std::vector<Item> items;
    const QDomElement itemList = array.firstChildElement(QStringLiteral("items"));
    for (QDomElement element = itemList.firstChildElement(QStringLiteral("mdloperandvalue")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("mdloperandvalue"))) {
        std::optional<Item> item = readItem(element);
        if (!item)
            continue;
        items.push_back(*item);
        // A deep copy is needed because appendChild moves a node that already has a parent. Moving
        // the original would take it out of the item list, and the loop's nextSiblingElement would
        // then search the constructor's operands instead.
        const QDomNode copy = element.cloneNode(true);
        if (!copy.isElement()) {
            s_arrayLog.error(QStringLiteral("error while tyring to copy mdloperandvalue"));
            continue;
        }
        QDomElement operand = operands.appendChild(copy).toElement();
        // Only the copy is renamed. The original name stays in the item, where the connection loop
        // still needs it.
        operand.firstChildElement(QStringLiteral("name")).setAttribute(QStringLiteral("v"), QStringLiteral("dummy"));
        QDomElement accept = operand.firstChildElement(QStringLiteral("mdl_operand_meta_data"))
                                 .firstChildElement(QStringLiteral("accept_connection"));
        if (accept.isNull())
            s_arrayLog.error(QStringLiteral("operand metadata 'accept_connection' not found while iterating operands"));
        else
            accept.setAttribute(QStringLiteral("v"), QStringLiteral("1"));
    }

    QSet<QByteArray> connected;
    for (QDomElement connection = connections.firstChildElement(QStringLiteral("connection")); !connection.isNull();
         connection = connection.nextSiblingElement(QStringLiteral("connection"))) {
        QDomElement identifier = connection.firstChildElement(QStringLiteral("identifier"));
        if (identifier.isNull()) {
            s_arrayLog.error(QStringLiteral("element 'identifier' not found while iterating connections"));
            continue;
        }
        const QString name = identifier.attribute(QStringLiteral("v"));
        if (name.isEmpty()) {
            s_arrayLog.error(
                QStringLiteral("empty attribute 'v' on connection identifier found while iterating connections"));
            continue;
        }
        // Recorded under the old name before the identifier is overwritten, since the last loop
        // asks by item name.
        connected.insert(name.toUtf8());
        int index = 0;
        while (index < int(items.size()) && items[index].name != name)
            ++index;
        identifier.setAttribute(QStringLiteral("v"), elementIdentifier(index));
    }

    // Has to follow the loop over the connections: those appended here already carry positional
    // identifiers, which that loop would look up as element names.
    for (int index = 0; index < int(items.size()); ++index) {
        if (connected.contains(items[index].name.toUtf8()))
            continue;
        // The same uid goes into the node and into connRef, which links the two.
        const std::uint32_t uid = uids.draw();
        graph.appendChild(constantNode(document, items[index], position, uid));
        QDomElement connection = appendElement(connections, QStringLiteral("connection"));
        appendLeaf(connection, QStringLiteral("identifier"), elementIdentifier(index));
        appendLeaf(connection, QStringLiteral("connRef"), QString::number(uid));
    }

    // The constant must still be a child here because it marks the insertion point. Removing it
    // afterwards leaves the constructor in its place among the siblings.
    implementation.insertBefore(constructor, constant);
    implementation.removeChild(constant);
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater201904::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201904",
    "Dyx::Core::QLMFormatUpdater201904",
    "Replace MDL array constants using connections with array constructor.",
    "Replace MDL array constants using connections with array constructor.",
    "array constant successfully migrated to array constructor",
};

bool QLMFormatUpdater201904::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    DocumentUids uids(document);
    bool changed = false;
    for (const QDomElement& constant : elementsNamed(document, QStringLiteral("mdl_node_implementation_constant"))) {
        const QDomElement implementation = constant.parentNode().toElement();
        const QDomElement node = implementation.parentNode().toElement();
        if (node.isNull())
            continue;
        // The constant nodes added by migrate hold a plain mdloperandvalue and no array, so this
        // test passes over them should the loop meet them.
        const QDomElement array = constant.firstChildElement(QStringLiteral("mdl_operands"))
                                      .firstChildElement(QStringLiteral("mdloperandarray"));
        if (array.isNull())
            continue;
        const QDomElement connections = node.firstChildElement(QStringLiteral("connections"));
        // An array constant without a connections element stays as it is. An empty connections
        // element is enough to migrate it, and then every item gets a constant node.
        if (connections.isNull())
            continue;
        const QDomElement graph = node.parentNode().toElement();
        if (graph.isNull())
            continue;
        migrate(document, constant, implementation, node, array, connections, graph, uids);
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
