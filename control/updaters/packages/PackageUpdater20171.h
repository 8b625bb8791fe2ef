#pragma once
// Turns twice-escaped angle brackets in free texts back into "<" and ">".

#include "control/updaters/packages/PackageUpdater.h"

#include <string>

namespace Zelk::Data {
template <class T>
class Attribute;
}

namespace Zelk::QLMDataControl {

// Older packages escaped the angle brackets of some free texts twice, so that they still
// read "&lt;" and "&gt;": turns them back into "<" and ">" in the descriptions of attribute
// sets, the user tags of graphs and the texts of GUI objects. Works after the URL
// conversion and never fails.
class PackageUpdater20171 : public PackageUpdater
{
public:
    using PackageUpdater::PackageUpdater;

    QString name() const override;
    QString description() const override;

    // Replaces each "&lt;" by "<" and each "&gt;" by ">" in one left-to-right pass; the
    // attribute is written only when something was replaced.
    static void unescapeAngleBrackets(Data::Attribute<std::string>& text);

protected:
    bool updatePackage(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
