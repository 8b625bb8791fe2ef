#pragma once

// Query items of object URLs: the objects inside graphs, functions and scene resources
// that have no path of their own are designated by their uids (or names) in the query.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl::ObjectUrl {

using QueryItems = QList<QPair<QString, QString>>;

// The query items designating object, "typeParam" first. handled is false for a kind of
// object that object URLs do not designate.
QueryItems queryItemsOf(const Data::BaseObject* object, bool& handled);

// Reads one query item of the URL; false when the URL has none.
using QueryReader = std::function<bool(const QString& key, QString& value)>;

// The object that the query items designate below root (a graph, a function or a scene
// resource); root itself when the items designate nothing more precise, null when a
// named step is missing.
Data::BaseObject* resolve(Data::BaseObject* root, const QueryReader& readItem);

} // namespace Zelk::QLMDataControl::ObjectUrl
