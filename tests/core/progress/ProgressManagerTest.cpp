/*
 * Checks the way progress travels from nested steps to a display. The manager keeps a stack of
 * steps, scales an inner step's value into the current phase of its parent, and sends the joined
 * message with the total to its delegate, whose cancel signal travels back. The scoped helpers
 * drive a manager, and are run here against a real one, a null one and one that only records
 * phases. DisplayDelegate is tested alone: it holds the latest state and signals changes. Display
 * calls are recorded as text, so that a test can compare a whole sequence at once.
 */
#include "core/progress/ProgressDisplayDelegate.h"
#include "core/progress/ProgressManager.h"
#include "core/progress/ScopedProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Zelk::Core;

namespace {

// Records every display call as one line.
class RecordingDelegate : public IProgressDisplayDelegate
{
public:
    std::vector<QString> calls;

    void start(const QString& message) override { calls.push_back("start " + message); }
    void update(const QString& message, float progress) override
    {
        // The default number format rounds to a few digits, so 0.3f reads as "0.3" and the
        // expected lines can be written plainly.
        calls.push_back(QStringLiteral("update %1 %2").arg(message).arg(double(progress)));
    }
    void stop() override { calls.push_back("stop"); }
    // Plays the part of a user pressing cancel; the manager hears it only while this is its
    // current delegate.
    void requestCancel() { emit cancelRequested(); }
};

// Records the phases a counter opens.
class PhaseRecorder : public AbstractProgressManager
{
public:
    std::vector<float> ends;

    void setDisplayDelegate(QSharedPointer<IProgressDisplayDelegate>) override {}
    void pushStep(const QString&) override {}
    // The counter reports by opening phases, so the phase ends are the fractions it reached.
    void beginPhase(float end, const QString&) override { ends.push_back(end); }
    void setProgress(float) override {}
    void popStep() override {}
    bool isCancelRequested() override { return false; }
    void resetCancelRequest() override {}
};

class ProgressManagerTest : public ::testing::Test
{
protected:
    // Runs after both members are built, so the manager gets a finished delegate even though it is
    // declared first.
    void SetUp() override { manager.setDisplayDelegate(delegate); }

    ProgressManager manager;
    QSharedPointer<RecordingDelegate> delegate = QSharedPointer<RecordingDelegate>::create();
};

TEST_F(ProgressManagerTest, ProgressIsClampedAndHeldBelowThePhaseEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float phaseEnd; // negative: no phase begun
        float value;
        QString shown;
    };
    // Without a phase, 1.5 is cut to 1, while -1 and NaN become 0. In a phase ending at 0.5, 0.9
    // is held at 0.5 but 0.3 passes unscaled: the value counts within the step, not within the
    // phase.
    const std::vector<Case> cases = {
        {-1, 1.5f, "update A 1"}, {-1, -1.0f, "update A 0"}, {-1, nan, "update A 0"},
        {-1, 0.25f, "update A 0.25"}, {0.5f, 0.9f, "update A 0.5"}, {0.5f, 0.3f, "update A 0.3"},
    };
    for (const Case& c : cases) {
        manager.pushStep("A");
        if (c.phaseEnd >= 0)
            manager.beginPhase(c.phaseEnd, QString());
        manager.setProgress(c.value);
        EXPECT_EQ(delegate->calls.back(), c.shown) << c.value << " in phase " << c.phaseEnd;
        // Empties the stack again; otherwise the next case would be a nested step and show "A |
        // A".
        manager.popStep();
    }
}

TEST_F(ProgressManagerTest, NestedStepsFoldIntoTheParentsPhase)
{
    manager.pushStep("A");
    manager.beginPhase(0.8f, QString());
    manager.pushStep("B");
    // B fills A's phase from 0 to 0.8, so half of B is 0.5 * 0.8 = 0.4 of the whole.
    manager.setProgress(0.5f);
    manager.popStep(); // silent: the parent's value moves to its phase end
    // The new phase starts at 0.8, where the pop left A, and its message replaces "A" in the line.
    // An empty message, as in the first phase, keeps the old one.
    manager.beginPhase(1.0f, "C");
    EXPECT_EQ(delegate->calls, (std::vector<QString>{"start A", "update A 0", "update A | B 0", "update A | B 0.4",
                                                     "update C 0.8"}));
    // Only the pop that empties the stack stops the display; the pop of B sent nothing.
    manager.popStep();
    EXPECT_EQ(delegate->calls.back(), "stop");
}

TEST_F(ProgressManagerTest, PhasesMoveTheValueToThePreviousEnd)
{
    manager.pushStep("A");
    manager.beginPhase(0.3f, QString());
    manager.pushStep("B");
    EXPECT_EQ(delegate->calls.back(), "update A | B 0") << "the first phase leaves the value at 0";
    manager.popStep();
    manager.pushStep("");
    manager.pushStep("D");
    // value 0.3 after the pop; the empty middle step adds no separator.
    EXPECT_EQ(delegate->calls.back(), "update A | D 0.3");
    manager.popStep();
    manager.popStep();
    // Beginning a phase completes the one before it: this call moves the value to 0.3 and the next
    // to 0.6, although no progress was set in between.
    manager.beginPhase(0.6f, QString());
    manager.beginPhase(0.9f, QString());
    EXPECT_EQ(delegate->calls.back(), "update A 0.6");
}

TEST_F(ProgressManagerTest, CallsOnAnEmptyStackAreIgnored)
{
    manager.beginPhase(0.5f, "x");
    manager.setProgress(0.5f);
    // With no step on the stack there is no stop call either.
    manager.popStep();
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ProgressManagerTest, CancelStopsScopedPhasesUntilTheNextFirstPush)
{
    {
        ScopedProgressStep step("A", &manager);
        step.beginPhase(0.5f, QString());
        delegate->requestCancel();
        EXPECT_TRUE(manager.isCancelRequested());
        // Counted after the cancel, so an equal count later shows that the two refused calls did
        // not reach the display.
        const std::size_t calls = delegate->calls.size();
        EXPECT_FALSE(step.tryBeginPhase(0.9f, "B"));
        EXPECT_FALSE(step.trySetProgress(1, 2));
        EXPECT_EQ(delegate->calls.size(), calls) << "nothing begun while cancelled";
        // Declared after step and so destroyed before it, which keeps the pops in reverse order of
        // the pushes.
        ScopedProgressStep nested("N", &manager);
        EXPECT_TRUE(manager.isCancelRequested()) << "a nested push keeps the request";
    }
    EXPECT_TRUE(manager.isCancelRequested()) << "popping does not clear it";
    // The stack is empty here, so this push starts a new run and clears the request. Pushing onto
    // a step that is still open, as above, does not.
    ScopedProgressStep again("A", &manager);
    EXPECT_FALSE(manager.isCancelRequested());
    EXPECT_TRUE(again.trySetProgress(1, 4));
    EXPECT_EQ(delegate->calls.back(), "update A 0.25");
}

TEST_F(ProgressManagerTest, ReplacedDelegateNoLongerCancels)
{
    const auto old = delegate;
    manager.setDisplayDelegate(QSharedPointer<RecordingDelegate>::create());
    old->requestCancel();
    EXPECT_FALSE(manager.isCancelRequested());
    manager.pushStep("A");
    // Nothing was running when the delegate was replaced, so the old one got no stop, and the new
    // step goes to its successor.
    EXPECT_TRUE(old->calls.empty());
}

TEST(ScopedProgress, WithoutManagerEverythingSucceedsAndDoesNothing)
{
    // A null manager can't be cancelled, so the try calls return true and a loop that ends on
    // false runs to its end.
    ScopedProgressStep step("A", nullptr);
    EXPECT_TRUE(step.tryBeginPhase(0.5f, "B"));
    EXPECT_TRUE(step.trySetProgress(1, 2));
    ScopedProgressCounter counter(10, "C", nullptr);
    counter.advance(5);
}

TEST(ScopedProgress, CounterReportsAboutFiftyTimes)
{
    PhaseRecorder recorder;
    {
        ScopedProgressCounter counter(1000, "items", &recorder); // stride 20
        // 19 items stay below the stride of 1000 / 50 = 20. The twentieth completes it and reports
        // 20 / 1000 = 0.02.
        counter.advance(19);
        EXPECT_TRUE(recorder.ends.empty());
        counter.advance(1);
        EXPECT_EQ(recorder.ends, std::vector<float>{0.02f});
        counter.setCount(1000);
        EXPECT_FLOAT_EQ(recorder.ends.back(), 1.0f);
        counter.setCount(100); // below the last tick: reported at once, lower
        EXPECT_FLOAT_EQ(recorder.ends.back(), 0.1f);
    }
    recorder.ends.clear();
    ScopedProgressCounter small(10, "few", &recorder); // stride 1
    small.advance(1);
    EXPECT_EQ(recorder.ends, std::vector<float>{0.02f});
}

TEST(DisplayDelegate, KeepsStateAndSignalsOnlyChanges)
{
    DisplayDelegate display;
    int emitted = 0;
    // start accounts for one signal, the repeated update for none, and the new progress, the new
    // message and both NaN updates for one each, which makes five.
    QObject::connect(&display, &DisplayDelegate::infoChanged, [&] { ++emitted; });
    bool active = false;
    QString message;
    float progress = -1;

    display.start("A");
    display.getInfo(active, message, progress);
    EXPECT_TRUE(active);
    EXPECT_EQ(message, "A");
    EXPECT_EQ(progress, 0.0f);
    display.update("A", 0.0f);
    EXPECT_EQ(emitted, 1) << "nothing changed";
    display.update("A", 0.5f);
    display.update("B", 0.5f);
    display.update("B", std::numeric_limits<float>::quiet_NaN());
    display.update("B", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(emitted, 5) << "a NaN always counts as a change";
    display.stop();
    // stop signals even when the display is already inactive, so two stops take the count from 5
    // to 7.
    display.stop();
    EXPECT_EQ(emitted, 7);
    display.getInfo(active, message, progress);
    EXPECT_FALSE(active);
    EXPECT_TRUE(message.isEmpty());
}

TEST(ProgressManagerInstance, SharedCopiesNeverDestroyIt)
{
    {
        const auto first = ProgressManager::sharedInstance();
        const auto second = ProgressManager::sharedInstance();
        EXPECT_EQ(first.data(), ProgressManager::instance());
        EXPECT_EQ(second.data(), first.data());
    }
    // Both shared copies are gone by now. Had the last one deleted the manager, the calls below
    // would use a dead object.
    AbstractProgressManager* manager = ProgressManager::instance();
    manager->pushStep("still alive");
    manager->popStep();
}

} // namespace
