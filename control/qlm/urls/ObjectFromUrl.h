#pragma once
// The data object a package URL designates among the open packages.

#include <QString>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMDataControl {

// The data object a package URL designates: resolved from the registered package list's
// root, then refined by the registered data components (the first non-null answer wins,
// for example a member named by the URL's query). Null without a package list or when the
// URL resolves to nothing.
Data::BaseObject* getObjectFromUrl(const QString& url);

} // namespace Zelk::QLMDataControl
