#pragma once

#include <QObject>

#include <string>
#include <vector>

namespace Zelk::QLMDataControl {

// The feature updater registered first at start-up: it accepts, unchanged, the package
// features named in its list and knows no other feature.
class DummyFeatureUpdater : public QObject
{
public:
    explicit DummyFeatureUpdater(std::vector<std::string>&& features);
    ~DummyFeatureUpdater() override;

private:
    std::vector<std::string> features;
};

} // namespace Zelk::QLMDataControl
