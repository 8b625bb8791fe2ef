#pragma once
// A node's render context that asks the whole render's context everything: the base of the
// views a banded render gives a node (a band's rows, a streamed input read whole).

#include "platform/quelm_engine/src/schedule/RenderContext.h"

namespace Vornik::QuelmCpu {

// Every question goes to `whole`, but for reuseInputAsOutput: a view never writes over an
// input of the computation. A view overrides what it sees otherwise.
class ForwardingContext : public NodeRenderContext {
public:
    explicit ForwardingContext(RenderContext& whole) : whole_(whole) {}

    uint32_t width() const override { return whole_.width(); }
    uint32_t height() const override { return whole_.height(); }
    const NodeImage* inputImage(uint32_t node) override { return whole_.inputImage(node); }
    const Value4* inputValue(uint32_t node) override { return whole_.inputValue(node); }
    Value4 evaluate(const ParameterRecord& parameter, const Value4& defaultValue) override
    {
        return whole_.evaluate(parameter, defaultValue);
    }
    NodeImage* createOutput(StorageFormat format, EngineError& error) override
    {
        return whole_.createOutput(format, error);
    }
    NodeImage* createUniformOutput(StorageFormat format, EngineError& error) override
    {
        return whole_.createUniformOutput(format, error);
    }
    NodeImage* viewOutput(StorageFormat format, const uint8_t* pixels) override
    {
        return whole_.viewOutput(format, pixels);
    }
    void sourcePassed(std::size_t bytes) override { whole_.sourcePassed(bytes); }
    void setValue(const std::array<uint32_t, 4>& words) override { whole_.setValue(words); }
    FunctionRuntime& functions() override { return whole_.functions(); }
    QuelmHandle& handle() override { return whole_.handle(); }
    uint32_t* parameterBlock() override { return whole_.parameterBlock(); }
    bool stopRequested() const override { return whole_.stopRequested(); }

protected:
    RenderContext& whole_;
};

} // namespace Vornik::QuelmCpu
