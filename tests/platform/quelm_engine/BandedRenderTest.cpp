// The banded render's ends: every band handed on once, a stop that ends it reported as a stop,
// a size without bands refused.

#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/platform/quelm_engine/SchedulerFixture.h"

#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/schedule/BandedRender.h"
#include "platform/quelm_engine/src/schedule/RenderContext.h"

#include <vector>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

// A context whose stop is asked for once `stopAfter` bands were handed on.
class StoppingContext final : public CoreTestContext {
public:
    StoppingContext(uint32_t height, uint32_t stopAfter) : CoreTestContext(16, height), stopAfter_(stopAfter) {}
    bool stopRequested() const override { return handedOn.size() >= stopAfter_; }

    std::vector<uint32_t> handedOn;

private:
    uint32_t stopAfter_;
};

// Where a render of four bands of 64 rows stops: after `stopAfter` bands are handed on.
struct StopCase {
    bool beside;
    uint32_t stopAfter;
    std::vector<uint32_t> handedOn; // the first rows of the bands handed on
};

TEST(QuelmBandedRender, AStopEndsTheBandsWithAStopAndARunToTheEndWithSuccess)
{
    const std::vector<uint32_t> all{0, 64, 128, 192};
    for (const StopCase& c : {StopCase{false, UINT32_MAX, all}, StopCase{true, UINT32_MAX, all},
                              StopCase{false, 1, {0}}, StopCase{true, 2, {0, 64}}, StopCase{false, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << "beside " << c.beside << ", stop after " << c.stopAfter);
        StoppingContext context(256, c.stopAfter);
        BandSteps steps;
        steps.read = [](uint32_t, uint32_t, uint32_t) { return EngineError{}; };
        steps.render = [](uint32_t, uint32_t, uint32_t) { return EngineError{}; };
        steps.handOn = [&](uint32_t, uint32_t first, uint32_t) {
            context.handedOn.push_back(first);
            return EngineError{};
        };
        const EngineError error = walkBands(
            context, [](uint32_t) { return 64u; }, c.beside, steps);
        EXPECT_EQ(error.status, c.handedOn == all ? QuelmStatus_Ok : QuelmStatus_Stopped) << error.message;
        EXPECT_EQ(context.handedOn, c.handedOn);
    }
}

// A row source that must never be read: the render is refused before.
class UnreadRows final : public NodeRows {
public:
    EngineError read(NodeImage&, uint32_t, uint32_t) override
    {
        ADD_FAILURE() << "read";
        return {};
    }
    EngineError finish() override { return {}; }
    std::size_t passed() const override { return 0; }
};

TEST_F(SchedulerFixture, ANodeTooSmallForBandsIsRefusedByTheBandedRenders)
{
    QuelmHandle_* handle = adoptSample(record_); // node 0: 256 x 128, under two bands
    ASSERT_NE(handle, nullptr);
    RenderContext context(*handle, 0, nullptr);
    const EngineNode& node = *handle->nodes()[0];
    const auto passed = [](uint32_t, std::size_t) {};
    const BandRows rowsOut = [](const NodeImage&, uint32_t) {
        ADD_FAILURE() << "rows handed on";
        return EngineError{};
    };
    std::vector<StreamedInput> streamed;
    UnreadRows rows;
    for (const EngineError& error : {renderInBands(node, context, streamed, passed, &rowsOut),
                                     passRowsInBands(node, context, rows, passed, rowsOut)}) {
        EXPECT_EQ(error.status, QuelmStatus_Internal);
        EXPECT_EQ(error.message, "node 0: its size 256 x 128 is too small to render in bands");
    }
}

} // namespace
} // namespace QuelmEngineTest
