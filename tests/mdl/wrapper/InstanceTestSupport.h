#pragma once
// The fixture of the wrapper's instance tests: the runtime with the ::inst fixture modules loaded.

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// The runtime with the instance fixture modules (::inst::graphs, ::inst::other) loaded.
class InstanceFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    // Counts the log lines equal to text.
    long logged(const std::string& text) const;

    VornikTest::StartedWrapperRuntime runtime;
    Zelk::IRay::Context* context = nullptr;
};
