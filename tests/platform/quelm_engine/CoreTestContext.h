/*
 * Answers the requests a node makes while it renders from tables that a test fills beforehand. A
 * test gives the size, puts images in inputs and results in functionValues, calls the node's
 * render and then reads output. Requests that an image node should not make fail the test. A
 * context built with a function runtime also offers that runtime and a parameter block.
 */
#pragma once
// A node's render context made by hand, so that the record tests run one node without the
// scheduler.

#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace QuelmEngineTest {

// A node's render context for record tests: inputs by node number, constants read as the
// scheduler reads them, functions answered from a table by their reference. Nodes that call
// functions themselves (FX-maps) get a runtime and a zeroed master block.
class CoreTestContext : public Vornik::QuelmCpu::NodeRenderContext {
public:
    using NodeImage = Vornik::QuelmCpu::NodeImage;
    using Value4 = Vornik::QuelmCpu::Value4;
    using ParameterRecord = Vornik::QuelmCpu::ParameterRecord;
    using ParameterMode = Vornik::QuelmCpu::ParameterMode;

    CoreTestContext(uint32_t width, uint32_t height) : width_(width), height_(height) {}
    // The runtime is kept by address, so it must outlive the context.
    CoreTestContext(uint32_t width, uint32_t height, Vornik::QuelmCpu::FunctionRuntime& runtime,
                    uint32_t parameterWords)
        : width_(width), height_(height), runtime_(&runtime), master_(parameterWords, 0)
    {
    }

    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    // Null when the test supplied no image under that number. The pointer stays good while other
    // inputs are added, since a map doesn't move its elements.
    const NodeImage* inputImage(uint32_t node) override
    {
        const auto found = inputs.find(node);
        return found == inputs.end() ? nullptr : &found->second;
    }
    const Value4* inputValue(uint32_t) override { return nullptr; }
    Value4 evaluate(const ParameterRecord& parameter, const Value4& defaultValue) override
    {
        switch (parameter.mode) {
        case ParameterMode::Constant: {
            // Components beyond parameter.words stay 0, so two words give (a, b, 0, 0). In the
            // byte form 51 becomes 0.2; otherwise the word holds a float's bits, and 0x3F800000
            // becomes 1.0.
            Value4 value{};
            for (uint32_t k = 0; k < parameter.words; ++k)
                value[k] = parameter.bytesForm ? parameter.constant[k] / 255.0f
                                               : std::bit_cast<float>(parameter.constant[k]);
            return value;
        }
        case ParameterMode::Function: {
            const auto found = functionValues.find(parameter.function.offset);
            // A function missing from the table fails the test but still yields zeros, so the
            // render can finish and report the rest.
            EXPECT_NE(found, functionValues.end()) << "function " << parameter.function.offset;
            return found == functionValues.end() ? Value4{} : found->second;
        }
        default:
            return defaultValue;
        }
    }
    NodeImage* createOutput(Vornik::QuelmCpu::StorageFormat format, Vornik::QuelmCpu::EngineError& error) override
    {
        // Replaces the picture of an earlier render in the same context, so a pointer handed out
        // before must no longer be used.
        output = NodeImage::create(width_, height_, format);
        if (!output)
            error = Vornik::QuelmCpu::engineError(QuelmStatus_OutOfMemory, "no memory");
        return output ? &*output : nullptr;
    }
    NodeImage* viewOutput(Vornik::QuelmCpu::StorageFormat format, const uint8_t* pixels) override
    {
        output = NodeImage::view(width_, height_, format, pixels);
        return output ? &*output : nullptr;
    }
    void setValue(const std::array<uint32_t, 4>&) override { ADD_FAILURE() << "image nodes give no value"; }
    Vornik::QuelmCpu::FunctionRuntime& functions() override
    {
        if (runtime_)
            return *runtime_;
        // The function has to return a reference and there is none to give, so the process ends
        // after the failure is noted.
        ADD_FAILURE() << "these nodes call functions through evaluate only";
        std::abort();
    }
    Vornik::QuelmCpu::QuelmHandle& handle() override
    {
        ADD_FAILURE() << "these nodes reach no handle";
        std::abort();
    }
    uint32_t* parameterBlock() override { return runtime_ ? master_.data() : nullptr; }
    bool stopRequested() const override { return false; }

    std::map<uint32_t, NodeImage> inputs;
    std::map<uint32_t, Value4> functionValues;
    std::optional<NodeImage> output;

private:
    uint32_t width_;
    uint32_t height_;
    Vornik::QuelmCpu::FunctionRuntime* runtime_ = nullptr;
    std::vector<uint32_t> master_;
};

} // namespace QuelmEngineTest
