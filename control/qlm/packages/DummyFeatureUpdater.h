#pragma once
// The start-up feature updater that accepts the listed package features unchanged.

#include "package/io/ReadingExtensions.h"

#include <QObject>

#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

// The feature updater registered first at start-up: it accepts, unchanged, the package
// features named in its list and knows no other feature.
class DummyFeatureUpdater : public QObject, public IFeatureUpdater
{
public:
    explicit DummyFeatureUpdater(std::vector<std::string>&& features);
    ~DummyFeatureUpdater() override;

    QString name() const override { return QString(); }
    // Supported for a listed name (compared byte for byte), otherwise not handled; the
    // version is not looked at.
    int checkFeature(const QLMData::Content::Option& feature) const override;
    bool update(QLMData::Content::Package*, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) override
    {
        return true;
    }
    void reset() override { }

private:
    std::vector<std::string> features;
};

} // namespace Zelk::QLMDataControl
