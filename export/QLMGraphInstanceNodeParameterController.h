#pragma once
// Signals edits of a QLM graph instance node's three parameter lists, one signal per list.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"

#include <QObject>

namespace Zelk::QLMDataControl {
class BaseNodeController;
}

namespace Dyx::MDLDataEvaluation {

// Announces edits of the three parameter lists of a QLM graph instance node, one signal per
// list, whatever changed in it: the node's own parameters ("$tiling", ...), the values of
// the QLM graph's common inputs, and those of its other inputs. Attached once, at
// construction, to a node of the live data tree whose implementation is a QLM instance;
// otherwise it never emits. Made with make_shared; main thread.
class QLMGraphInstanceNodeParameterController : public QObject
{
    Q_OBJECT

public:
    explicit QLMGraphInstanceNodeParameterController(Zelk::QLMDataControl::BaseNodeController* nodeController);
    ~QLMGraphInstanceNodeParameterController() override;

signals:
    void signalNodeParametersChanged();
    void signalCommonParametersChanged();
    void signalParametersChanged();

private:
    // Not deleted or moved: a deleted node takes its lists along, and order does not matter.
    using Bridge = Zelk::Data::ListenerBridge<8, Zelk::Data::ChildModified | Zelk::Data::ValueChanged |
                                                     Zelk::Data::Inserted | Zelk::Data::Removed>;

    void onNodeParametersMessage(const Zelk::Data::DataMessage& message);
    void onCommonParametersMessage(const Zelk::Data::DataMessage& message);
    void onParametersMessage(const Zelk::Data::DataMessage& message);

    Bridge nodeParametersListener;
    Bridge commonParametersListener;
    Bridge parametersListener;
};

} // namespace Dyx::MDLDataEvaluation
