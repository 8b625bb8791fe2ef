#pragma once
// A stable handle on a material instance while the instance behind it is replaced or emptied.

#include <QObject>

#include <memory>

namespace Zelk::IRay {

class MaterialInstance;

// A stable handle on a material instance: holders keep the proxy while the instance behind
// it is replaced or emptied, and hear of each change.
class MaterialInstanceProxy : public QObject
{
    Q_OBJECT

public:
    MaterialInstanceProxy() = default;
    explicit MaterialInstanceProxy(const std::shared_ptr<MaterialInstance>& instance) : instance(instance) {}

    std::shared_ptr<MaterialInstance> getMaterialInstance() const { return instance; }
    // Signals only when the pointer changes.
    void setMaterialInstance(const std::shared_ptr<MaterialInstance>& replacement);

signals:
    void signalMaterialInstanceChanged();

private:
    std::shared_ptr<MaterialInstance> instance;
};

} // namespace Zelk::IRay
