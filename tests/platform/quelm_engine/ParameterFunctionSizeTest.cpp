// Parameter functions of a node see that node's size: a pixel-size program computes the
// square-pixel correction from $sizelog2, so a stale or zero size gives wrong pixels.
#include "tests/platform/quelm_engine/FunctionTestSupport.h"
#include "tests/platform/quelm_engine/SchedulerFixture.h"

#include "platform/quelm_engine/src/schedule/RenderContext.h"

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using namespace FunctionSupport;

class ParameterFunctionSize : public SchedulerFixture {
protected:
    // Two nodes of the given size bytes; the program pushes $size and $sizelog2 (words 1-4).
    QuelmHandle_* adoptWithSizeProgram(uint8_t firstSize, uint8_t secondSize, uint32_t& program)
    {
        LinkedBufferPlan plan = programPlan();
        plan.nodes = {NodePlan{12, firstSize, {}}, NodePlan{12, secondSize, {}}};
        BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
        program = appendWords(buffer, {slotToken(QUELM_TOKEN_LOAD, 1), slotToken(QUELM_TOKEN_LOAD, 2),
                                       slotToken(QUELM_TOKEN_LOAD, 3), slotToken(QUELM_TOKEN_LOAD, 4),
                                       QUELM_TOKEN_END});
        auto graph = std::make_unique<LinkedGraph>();
        const EngineError parsed = parseLinkedGraph(buffer.bytes.data(), buffer.bytes.size(), *graph);
        EXPECT_TRUE(parsed.ok()) << parsed.message;
        std::unique_ptr<FunctionRuntime> functions;
        const EngineError created = FunctionRuntime::create(*graph, functions);
        EXPECT_TRUE(created.ok()) << created.message;
        if (!parsed.ok() || !created.ok())
            return nullptr;
        EngineNodes nodes;
        for (uint32_t i = 0; i < 2; ++i)
            nodes.push_back(std::make_unique<ValueNode>(testHeader(i, false, 0), std::array<uint32_t, 4>{}, record_));
        QuelmHandle_* handle = publishHandle(std::make_unique<QuelmHandle_>(
            *static_cast<QuelmContext*>(context_), std::move(graph), std::move(nodes), std::move(functions), nullptr));
        handles_.push_back(handle);
        return handle;
    }
};

TEST_F(ParameterFunctionSize, EachNodeReadsItsOwnSize)
{
    uint32_t program = 0;
    // 32 x 4 then 4 x 32: the second evaluation must not see the first node's words.
    QuelmHandle_* handle = adoptWithSizeProgram(0x52, 0x25, program);
    ASSERT_NE(handle, nullptr);
    ParameterRecord parameter;
    parameter.mode = ParameterMode::Function;
    parameter.words = 2;
    parameter.function = FunctionRef{program};
    const struct {
        uint32_t node;
        Value4 value;
    } cases[] = {{0, {32, 4, 5, 2}}, {1, {4, 32, 2, 5}}};
    for (const auto& c : cases) {
        RenderContext context(*handle, c.node, nullptr);
        EXPECT_EQ(context.evaluate(parameter, Value4{-1, -1, -1, -1}), c.value) << "node " << c.node;
        EXPECT_TRUE(context.takeEvents().empty());
    }
}

} // namespace
} // namespace QuelmEngineTest
