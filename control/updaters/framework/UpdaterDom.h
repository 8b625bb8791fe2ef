#pragma once

// DOM helpers of the format updaters that work on the document directly: element walks in
// document order, leaf values in the attribute "v", uids and new leaf elements.

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Zelk::QLMDataControl::UpdaterDom {

// Every element below node (node itself included when it is an element) with the tag name,
// in document order; a snapshot, so the caller may change the document while it walks it.
QList<QDomElement> elementsNamed(const QDomNode& node, const QString& tagName);
// The same for several tag names in one walk: one list per name, in the order of the names.
// An updater that looks for several names walks the document once, not once per name.
std::vector<QList<QDomElement>> elementsNamed(const QDomNode& node, const QStringList& tagNames);
// Whether the node is still part of its document (no removal took it or an ancestor out).
bool isInDocument(QDomNode node);

// The "v" of the first child element called name; empty when either is missing.
QString childValue(const QDomElement& element, const QString& name);

// A new element "<name v="value"/>" of the document.
QDomElement leaf(QDomDocument& document, const QString& name, const QString& value);
// Appends a new element with the name and returns it.
QDomElement appendElement(QDomElement parent, const QString& name);
// Appends a new "<name v="value"/>" and returns it.
QDomElement appendLeaf(QDomElement parent, const QString& name, const QString& value);

// A uid text: non-empty decimal digits that fit into 32 bits.
bool readUid(const QString& text, std::uint32_t& uid);

// A new uid by the common drawing rule, never 0 and none of used.
std::uint32_t drawUid(const std::set<std::uint32_t>& used);

// Whether an MDL graph is a model graph (its implementation is a structure graph).
bool isModelGraph(const QDomElement& graph);

// Visits every element breadth first from the document element and replaces each attribute
// value equal to a key by the key's value; true when one was replaced.
bool replaceAttributeValues(QDomDocument& document, const QHash<QString, QString>& table);

// Sets the "mdl_path" of every "mdl_node_implementation_mdl_instance" to the signature that
// rename gives for its old one (none: it stays); true when one was set, even to itself.
bool renameInstanceSignatures(QDomDocument& document,
                              const std::function<std::optional<QString>(const QString&)>& rename);

// Numbers of the updaters written in the 'g' form with 6 significant digits.
QString formatNumber(double value);

} // namespace Zelk::QLMDataControl::UpdaterDom
