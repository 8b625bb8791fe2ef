#pragma once
// A node record's parameter as read (default, constant, function or absent), before evaluation.

#include "platform/quelm_engine/src/records/RecordReader.h"

#include <array>
#include <cstdint>

namespace Vornik::QuelmCpu {

// How a record gives a parameter value: 0 the description's default, 1 constant words in
// the record, 2 a function run once per node, 3 absent (nothing written; the default too).
enum class ParameterMode : uint8_t { Default = 0, Constant = 1, Function = 2, Absent = 3 };

// One parameter of a node record as read, before evaluation. Constants keep their raw
// words (floats, integers or packed bytes, as the layout says).
struct ParameterRecord {
    ParameterMode mode = ParameterMode::Default;
    uint8_t words = 1;          // 1 to 4
    bool bytesForm = false;     // colour given as 4 bytes (colour-or-gray argument 3 on colour kinds)
    std::array<uint32_t, 4> constant{};
    FunctionRef function;

    bool isDefault() const { return mode == ParameterMode::Default || mode == ParameterMode::Absent; }
};

// An N-word parameter of mode m (mode 1 reads N words, mode 2 a function reference).
bool readParameter(RecordReader& reader, uint32_t mode, uint32_t words, ParameterRecord& parameter);
// The colour-or-gray parameter of an argument: colour kinds read 4 bytes when the whole
// argument is 3, else a 4-word parameter of mode argument & 3; gray kinds a 1-word one.
bool readColorOrGray(RecordReader& reader, uint32_t argument, ParameterRecord& parameter);
// The "one u32 / one f32 when 1, a function reference when 2" fields of many layouts.
bool readWordOrFunction(RecordReader& reader, uint32_t mode, ParameterRecord& parameter);

} // namespace Vornik::QuelmCpu
