#pragma once
// The identifier rules of package URL segments: sanitizing and testing whether a name is taken.

#include "data/object/SecuredObject.h"

#include <QString>

namespace Zelk::QLMData {

namespace Content {
struct GraphInputsList;
struct GraphOutputsList;
} // namespace Content

// Identifiers are segments of package URLs: every ASCII character outside
// "A-Za-z0-9_[]{}-+^@=%,!" becomes "_"; characters above ASCII are kept. The length never
// changes.
QString sanitizeIdentifier(const QString& text);
// sanitizeIdentifier of the text, or of the fallback when the text is empty.
QString sanitizeIdentifierOr(const QString& text, const QString& fallback);

// Whether an item of the list carries exactly this identifier (case-sensitive).
bool isGraphInputIdentifierTaken(const Data::DataPointerBox<Content::GraphInputsList>& inputs,
                                 const QString& identifier);
bool isGraphOutputIdentifierTaken(const Data::DataPointerBox<Content::GraphOutputsList>& outputs,
                                  const QString& identifier);

} // namespace Zelk::QLMData
