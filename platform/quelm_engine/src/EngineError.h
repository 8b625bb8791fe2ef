#pragma once
// A failure as the entry points report it: status, message and data words for the Error callback.

#include "quelm/QuelmEngineApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

// A failure as the entry points report it: a status, and the text and data words that
// go to the Error callback.
struct [[nodiscard]] EngineError {
    QuelmStatus status = QuelmStatus_Ok;
    std::string message;
    std::vector<uint32_t> words;

    bool ok() const { return status == QuelmStatus_Ok; }
};

// printf-style text for messages.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline EngineError engineError(QuelmStatus status, std::string message, std::vector<uint32_t> words = {})
{
    return EngineError{status, std::move(message), std::move(words)};
}

} // namespace Vornik::QuelmCpu
