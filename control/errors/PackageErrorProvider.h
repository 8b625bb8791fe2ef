#pragma once
// The warnings on a package whose dependencies name no open package.

#include "package/content/Package.h"
#include "control/errors/SingleDataErrorProvider.h"

#include <QWeakPointer>

namespace Zelk::QLMDataControl {
class PackagesListManager;
}

namespace Zelk::QLMDataControl::Errors {

// Dependencies of a package that name no open package: one warning line each on the
// package, then the alias hint. Checked when the package enters the tree and after every
// change of its dependency list.
class PackageErrorProvider
    : public SingleDataErrorProvider<QLMData::Content::Package, Data::ContainerList<QLMData::Content::Dependency>>
{
public:
    using DependencyList = Data::ContainerList<QLMData::Content::Dependency>;

    PackageErrorProvider();
    ~PackageErrorProvider() override;
    static bool isApplicable(const Data::BaseObject& object);

protected:
    DependencyList* getMember(QLMData::Content::Package& package) const override;
    Data::BaseObject* getTarget(QLMData::Content::Package& package) const override;
    QSharedPointer<Core::Msg> check(DependencyList& dependencies) const override;

private:
    mutable QWeakPointer<PackagesListManager> packagesListManager;
};

} // namespace Zelk::QLMDataControl::Errors
