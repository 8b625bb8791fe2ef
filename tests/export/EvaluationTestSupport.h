#pragma once

// Node evaluators over the MDL graph controllers of open packages: the evaluator component
// registered after the MDL runtime, one evaluation context per test, and the log of the
// evaluation channel.

#include "core/log/Log.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"
#include "tests/control/mdl/MDLControlTestSupport.h"

#include <QSharedPointer>
#include <QStringList>

#include <memory>
#include <string>

namespace Zelk::IRay {
class Data;
class DefinitionInstance;
} // namespace Zelk::IRay

namespace EvaluationTest {

// The fixtures and names of the MDL control tests these build on.
using Dyx::MDLDataControl::MDLGraphController;
using Dyx::MDLDataControl::MDLGraphNodeEvaluator;
using MDLControlTest::MDLControlFixture;

class RecordingLog : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString& text) override
    {
        if (level == Zelk::Core::Log::Warning && channel == QStringLiteral("IRay/Evaluation"))
            warnings.append(text);
    }
    QStringList warnings;
};

class EvaluationFixture : public MDLControlFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a package of tests/data/mdl_export, whose MDL root the runtime searches.
    bool loadEvaluation(const QString& name = QStringLiteral("evaluation.qlm"))
    {
        return load(QStringLiteral("../mdl_export/") + name);
    }
    std::string mdlRoot() const override;

    // The evaluator of the node of that uid in the graph, in the test's context.
    std::shared_ptr<MDLGraphNodeEvaluator> evaluator(MDLGraphController* graph, unsigned int uid) const;
    static Zelk::Data::NodeInstancePath pathOf(MDLGraphController* graph, unsigned int uid);
    // The text of an argument of the instance; "<none>" when it cannot be read.
    static std::string argument(const std::shared_ptr<Zelk::IRay::DefinitionInstance>& instance, const std::string& name);
    // The database name a call value names; "<none>" for an empty or other value.
    static std::string callName(const std::shared_ptr<Zelk::IRay::Data>& value);

    // Counts the output changes an evaluator reports.
    static std::shared_ptr<int> countOutputChanges(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator);
    static void wait(const std::shared_ptr<MDLGraphNodeEvaluator>& evaluator);

    std::shared_ptr<Dyx::MDLDataControl::MDLGraphNodeEvaluationContext> context;
    QSharedPointer<RecordingLog> log = QSharedPointer<RecordingLog>::create();
};

// The fixture over the packages of tests/data/mdl_control and their MDL root.
class ControlsEvaluationFixture : public EvaluationFixture
{
protected:
    std::string mdlRoot() const override { return MDLControlFixture::mdlRoot(); }
};

} // namespace EvaluationTest
