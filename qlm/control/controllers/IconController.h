#pragma once

#include <QObject>

namespace Zelk::QLMDataControl {

// The controller of a graph's icon: tells that the icon data of its graph changed. Only the
// signal lives here; reading and editing the icon come with the graph's icon rendering.
class IconController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void iconChangedSignal();
};

} // namespace Zelk::QLMDataControl
