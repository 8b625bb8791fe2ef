#pragma once
// Rewrites label URLs into archive dependencies' graphs to identifier URLs (1.1.0.11231).

#include "control/updaters/packages/PackageUpdater.h"

#include <string>
#include <vector>

namespace Zelk::Data {
template <class T>
class Attribute;
}

namespace Zelk::QLMDataControl {

// Before 1.1.0.11231 packages referred to graphs of ".qlmar" archive dependencies by URLs
// built from the graph's label; since then by its identifier. Reads each archive and
// rewrites every label URL naming that dependency into the identifier URL of its graph.
// Never fails a read: what it cannot match is noted and left as it was.
class PackageUpdater11231 : public PackageUpdater
{
public:
    using PackageUpdater::PackageUpdater;
    using UrlAttributes = std::vector<Data::Attribute<std::string>*>;

    QString name() const override;
    QString description() const override;

    // Rewrites the URLs naming dependency uid into the graphs of archive, numbering the
    // changes on from changes; notes go below message when it is not null.
    static void relinkArchiveUrls(const QLMData::Content::Package& archive, unsigned int uid, const UrlAttributes& urls,
                                  unsigned int& changes, const QSharedPointer<Core::Msg>& message);

protected:
    bool updatePackage(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
