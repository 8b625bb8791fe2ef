#pragma once
// The change tracking of one evaluator: upstream evaluators, subscriptions, converters, refresh timer.

#include "export/MDLNodeParameterConverter.h"

#include <boost/signals2/connection.hpp>

#include <QList>
#include <QObject>

#include <memory>
#include <optional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::IRay {
class Data;
}

namespace Zelk::QLMDataControl {
class InputConnectorController;
}

namespace Dyx::MDLDataControl {
class MDLGraphNodeController;
class MDLGraphNodeEvaluator;
} // namespace Dyx::MDLDataControl

namespace Dyx::MDLDataEvaluation {

class MDLGraphNodeEvaluatorBase;

// The change tracking of one evaluator: upstream evaluators per input, the subscriptions to
// the node's connectors, links and parameters, the parameter converters and the deferred
// refresh. Replaced as a whole when the node's MDL path changes.
class MDLGraphNodeEvaluatorData : public QObject
{
    Q_OBJECT

public:
    explicit MDLGraphNodeEvaluatorData(MDLGraphNodeEvaluatorBase* evaluator);
    ~MDLGraphNodeEvaluatorData() override;

    bool isRefreshPending() const { return refreshTimerId > 0; }

    bool applyInputValue(MDLDataControl::MDLGraphNodeController* controller, const std::string& inputIdentifier,
                         const std::shared_ptr<Zelk::IRay::Data>& value);
    void refreshInput(MDLDataControl::MDLGraphNodeController* controller, const std::string& inputIdentifier);
    void updateInputEvaluator(const std::string& inputIdentifier);
    std::shared_ptr<Zelk::IRay::Data> convertParameterValue(const std::string& parameterName,
                                                            const std::shared_ptr<Zelk::IRay::Data>& value) const;
    // Appends the runtime elements the converters resolved.
    void collectConvertedResources(std::vector<std::shared_ptr<const void>>& held) const;

    // Per input identifier the evaluator of the linked node; empty once the link is gone.
    std::unordered_map<std::string, std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluator>> inputEvaluators;
    // Linked inputs whose delivered value the MDL object refused (a link of mismatched types
    // in a stored graph), each with the reason: they hold the parameter's default instead,
    // which an export must not pass off as the graph's result.
    std::map<std::string, std::string> refusedLinkedInputs;

signals:
    void signalOutputValueChanged(int outputConnectorIndex);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void onMDLGraphNodeOutputTypeChanged();
    void onMDLParameterValueChanged();
    void onMDLParameterTypeChanged();
    void onMDLArrayParameterListChanged();
    void onInputConnectionReturnValueChanged(int outputConnectorIndex);
    void onMDLParametersChanged();

private:
    std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluator> getInputEvaluator(const std::string& inputIdentifier) const;
    void scheduleInputRefresh(const std::string& inputIdentifier);
    void scheduleInputRefreshAt(std::size_t position);
    void buildParameterConverters();
    void connectInputConnectors();
    // Numbers the inputs whose link changes refresh a position, skipping one that is about
    // to leave.
    void bindInputLinks(std::optional<std::size_t> leaving);
    void connectParameterControllers();
    void applyParameterEdit();
    bool writeInputValue(MDLDataControl::MDLGraphNodeController* controller, const std::string& inputIdentifier,
                         const std::shared_ptr<Zelk::IRay::Data>& value);
    // Writes again the inputs whose default is the input's parameter, and theirs in turn.
    void rewriteFollowers(const std::string& inputIdentifier);

    // An input left at a default that names an earlier parameter: the input of that parameter
    // and the reference the runtime resolves to its argument.
    struct Follower
    {
        std::string input;
        std::shared_ptr<Zelk::IRay::Data> reference;
    };

    MDLGraphNodeEvaluatorBase* evaluator;
    std::unordered_map<std::string, Follower> followers;
    std::unordered_map<std::string, QList<std::shared_ptr<MDLNodeParameterConverter>>> parameterConverters;
    QList<std::string> pendingInputs;
    int refreshTimerId = 0;
    // The input connector bound to each position.
    std::vector<const Zelk::QLMDataControl::InputConnectorController*> boundInputs;
    boost::signals2::scoped_connection inputLinksConnection;
    boost::signals2::scoped_connection inputAddedConnection;
    boost::signals2::scoped_connection inputRemovingConnection;
    boost::signals2::scoped_connection inputMovedConnection;
};

} // namespace Dyx::MDLDataEvaluation
