#pragma once
// The fixture of the CPU engine's interface tests: a context through the C interface, its callbacks
// recorded.

#include "quelm/QuelmEngineApi.h"
#include "tests/platform/quelm_engine/LinkedBufferBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace QuelmEngineTest {

struct ReportedError {
    QuelmHandle_* handle = nullptr;
    std::vector<uint32_t> words;
    std::string message;
};

// What the engine reported through the callbacks of the fixture's context. The C
// callbacks carry no user pointer, so the record is process-wide and reset per test.
struct CallbackLog {
    std::mutex mutex;
    std::vector<ReportedError> errors;
    std::vector<uint32_t> completedOutputs;
    int outOfMemory = 0;
    // Runs inside the Error callback, on the engine's thread, when set.
    std::function<void(const ReportedError&)> onError;

    std::vector<ReportedError> takeErrors();
};

CallbackLog& callbackLog();

// A context with the Error, OutOfMemory and OutputCompleted callbacks installed; handles
// made through it are released at the end of the test.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Null when the engine refused the buffer.
    QuelmHandle_* makeHandle(const std::vector<uint8_t>& bytes, const QuelmHardResources_* resources = nullptr);
    QuelmHandle_* makeSampleHandle();

    QuelmContext_* context_ = nullptr;
    std::vector<QuelmHandle_*> handles_;
};

} // namespace QuelmEngineTest
