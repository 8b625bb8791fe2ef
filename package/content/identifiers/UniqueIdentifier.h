#pragma once

// Valid identifiers that are unique among their siblings, made from texts typed by users
// or taken from files.

#include "data/object/SecuredObject.h"

#include <QString>

#include <functional>
#include <string>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMData {

namespace Content {
struct GraphInputsList;
struct GraphOutputsList;
} // namespace Content

using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

// The child that a package URL names by identifier below parent: an element of a package's
// or folder's content (parent the package, the folder or their content list) or a package
// of the packages list. Null when none carries it, or when parent has no named children.
Data::BaseObject* findChildByIdentifier(const Data::BaseObject* parent, const std::string& identifier);

// The sanitized text, made unique among parent's children by a numeric suffix: "name" is
// tried, then "name_1", "name_2" ...; a text ending in "_<number>" counts on from that
// number. A child that is the ignored object does not count. Empty when the text sanitizes
// to nothing or parent is empty or lies neither in a package nor is the packages list.
QString makeUniqueChildIdentifier(const ObjectBox& parent, const QString& text, const ObjectBox* ignored);
// For a package, the sanitized text (package identifiers need not be unique); for any
// other object, the unique child identifier under its parent, ignoring the object itself.
QString makeValidIdentifierForObject(const ObjectBox& object, const QString& text);

enum IdentifierCheck : int { IdentifierAccepted = 0, IdentifierChanged = 1, IdentifierImpossible = 2 };
IdentifierCheck checkIdentifierForObject(const ObjectBox& object, const QString& text);

// The sanitized text (or fallback), made unique under taken by "_<n>", n unsigned, counting
// on from a number the text already ends with.
QString makeUniqueIdentifier(const QString& text, const QString& fallback,
                             const std::function<bool(const QString&)>& taken);
// The sanitized text (or fallback), made unique among the inputs (outputs) of the list by
// "_<n>", n unsigned, counting on from a number the text already ends with.
QString makeUniqueGraphInputIdentifier(const QString& text, const QString& fallback,
                                       const Data::DataPointerBox<Content::GraphInputsList>& inputs);
QString makeUniqueGraphOutputIdentifier(const QString& text, const QString& fallback,
                                        const Data::DataPointerBox<Content::GraphOutputsList>& outputs);

// Splits "base_<signed decimal>"; false, outputs untouched, for any other text.
bool splitNumericSuffix(const QString& text, QString& base, int* number = nullptr);

} // namespace Zelk::QLMData
