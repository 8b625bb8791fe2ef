#include "control/module/ModuleNodeEvaluator.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Dyx::ModuleDataControl;

namespace {

// An evaluator of a hand-made tree: it stays pending for a number of pending tests and
// counts how often it was asked. Each pending answer posts an event, as work in flight ends
// with one: the wait sleeps until an event comes.
class FakeEvaluator : public ModuleNodeEvaluator
{
public:
    FakeEvaluator(std::string name_, int pendingPasses_)
        : ModuleNodeEvaluator(nullptr, Zelk::Data::NodeInstancePath())
        , name(std::move(name_))
        , pendingPasses(pendingPasses_)
    {
    }

    std::string getParameterName(const std::string& input) const override { return input; }
    std::vector<SPtr> getInputEvaluators() const override
    {
        std::vector<SPtr> result;
        for (const auto& weak : inputs)
            result.push_back(weak.lock());
        return result;
    }
    bool isEvaluationPending() const override
    {
        ++asked;
        if (pendingPasses <= 0)
            return false;
        --pendingPasses;
        QTimer::singleShot(0, [] {});
        return true;
    }

    std::string name;
    mutable int pendingPasses;
    mutable int asked = 0;
    // Weak, so that a cycle does not keep the tree alive; the test holds every evaluator.
    mutable std::vector<std::weak_ptr<ModuleNodeEvaluator>> inputs;
};

using Tree = std::map<std::string, std::shared_ptr<FakeEvaluator>>;

struct WaitCase
{
    const char* title;
    // Evaluators with their pending passes; the first one is waited for.
    std::vector<std::pair<std::string, int>> evaluators;
    // "a>b": b feeds a; an empty name stands for an empty entry among a's inputs.
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> gathered; // collectInputEvaluators from the first evaluator
    int minimumPasses;                 // pending tests of the first evaluator at least
};

void PrintTo(const WaitCase& test, std::ostream* out)
{
    *out << test.title;
}

std::vector<std::string> names(const std::vector<ModuleNodeEvaluator::SPtr>& list)
{
    std::vector<std::string> result;
    for (const auto& evaluator : list)
        result.push_back(static_cast<FakeEvaluator*>(evaluator.get())->name);
    return result;
}

class NodeEvaluatorWaitTest : public ::testing::TestWithParam<WaitCase>
{
};

TEST_P(NodeEvaluatorWaitTest, GathersInPreOrderAndEndsWhenNothingIsPending)
{
    const WaitCase& test = GetParam();
    Tree tree;
    std::vector<std::string> order;
    for (const auto& [name, passes] : test.evaluators) {
        tree[name] = std::make_shared<FakeEvaluator>(name, passes);
        order.push_back(name);
    }
    for (const auto& [to, from] : test.links)
        tree[to]->inputs.push_back(from.empty() ? std::weak_ptr<ModuleNodeEvaluator>() : tree[from]);
    const ModuleNodeEvaluator::SPtr root = tree[order.front()];

    std::vector<ModuleNodeEvaluator::SPtr> gathered;
    collectInputEvaluators(gathered, root);
    EXPECT_EQ(names(gathered), test.gathered);

    ModuleNodeEvaluator::waitForEvaluation(root);
    for (const auto& [name, evaluator] : tree) {
        if (std::find(test.gathered.begin(), test.gathered.end(), name) != test.gathered.end() || name == order.front()) {
            EXPECT_EQ(evaluator->pendingPasses, 0) << name;
        }
    }
    EXPECT_GE(tree[order.front()]->asked, test.minimumPasses);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, NodeEvaluatorWaitTest,
    ::testing::Values(
        WaitCase{"NonePending", {{"root", 0}, {"a", 0}, {"b", 0}}, {{"root", "a"}, {"a", "b"}}, {"a", "b"}, 1},
        WaitCase{"RootPendingForThreePasses", {{"root", 3}}, {}, {}, 4},
        // An idle root waits as long as something upstream is pending.
        WaitCase{"UpstreamPendingKeepsTheWaitGoing", {{"root", 0}, {"a", 0}, {"b", 2}}, {{"root", "a"}, {"a", "b"}},
                 {"a", "b"}, 1},
        // The shared evaluator is listed once, right after the first input that reaches it.
        WaitCase{"Diamond", {{"root", 0}, {"left", 0}, {"right", 1}, {"shared", 2}},
                 {{"root", "left"}, {"root", "right"}, {"left", "shared"}, {"right", "shared"}},
                 {"left", "shared", "right"}, 1},
        // A cycle back to the root lists the root too and ends the collection.
        WaitCase{"CycleInTheInputs", {{"root", 1}, {"a", 0}, {"b", 1}}, {{"root", "a"}, {"a", "b"}, {"b", "root"}},
                 {"a", "b", "root"}, 2},
        WaitCase{"EmptyInputEntriesAreSkipped", {{"root", 0}, {"a", 1}}, {{"root", ""}, {"root", "a"}, {"a", ""}},
                 {"a"}, 1}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.title); });

TEST(NodeEvaluatorWait, EmptyEvaluatorReturnsAtOnce)
{
    bool posted = false;
    QTimer::singleShot(0, [&posted] { posted = true; });
    ModuleNodeEvaluator::waitForEvaluation(nullptr);
    EXPECT_FALSE(posted);
    // An idle evaluator neither processes events nor sleeps either.
    const auto idle = std::make_shared<FakeEvaluator>("idle", 0);
    ModuleNodeEvaluator::waitForEvaluation(idle);
    EXPECT_FALSE(posted);
    EXPECT_EQ(idle->asked, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted);
}

// Work posted to the main thread is what ends a wait: the pending evaluator is released by
// a queued call that only event processing delivers.
TEST(NodeEvaluatorWait, ProcessesPostedEventsBetweenPasses)
{
    class Waiting : public FakeEvaluator
    {
    public:
        Waiting() : FakeEvaluator("waiting", 0) {}
        bool isEvaluationPending() const override
        {
            ++asked;
            return !done;
        }
        bool done = false;
    };
    const auto evaluator = std::make_shared<Waiting>();
    QMetaObject::invokeMethod(evaluator.get(), [&evaluator] { evaluator->done = true; }, Qt::QueuedConnection);
    ModuleNodeEvaluator::waitForEvaluation(evaluator);
    EXPECT_TRUE(evaluator->done);
    EXPECT_EQ(evaluator->asked, 2);
}

// The list is gathered once, before waiting: an input that appears during the wait is
// not waited for.
TEST(NodeEvaluatorWait, InputsAppearingWhileWaitingAreNotWaitedFor)
{
    class Growing : public FakeEvaluator
    {
    public:
        Growing() : FakeEvaluator("growing", 2) {}
        bool isEvaluationPending() const override
        {
            inputs.assign(1, late);
            return FakeEvaluator::isEvaluationPending();
        }
        std::shared_ptr<FakeEvaluator> late = std::make_shared<FakeEvaluator>("late", 40);
    };
    const auto evaluator = std::make_shared<Growing>();
    ModuleNodeEvaluator::waitForEvaluation(evaluator);
    EXPECT_EQ(evaluator->asked, 3);
    EXPECT_EQ(evaluator->late->asked, 0);
}

} // namespace
