/*
 * Turns a mode number and the reader's next bytes into a parameter record. The colour and
 * single-word forms both end in the general reader, except for colours packed as four bytes. The
 * reader's error state decides the result, so a failed read anywhere earlier in the record also
 * yields false.
 */
#include "platform/quelm_engine/src/records/ParameterRecord.h"

namespace Vornik::QuelmCpu {

bool readParameter(RecordReader& reader, uint32_t mode, uint32_t words, ParameterRecord& parameter)
{
    parameter = ParameterRecord{};
    // Only the low two bits count, so the cast always gives one of the four modes.
    parameter.mode = static_cast<ParameterMode>(mode & 3u);
    parameter.words = static_cast<uint8_t>(words);
    if (words < 1 || words > 4)
        return reader.fail(formatText("a parameter of %u words", words));
    switch (parameter.mode) {
    case ParameterMode::Constant:
        for (uint32_t k = 0; k < words; ++k)
            reader.u32(parameter.constant[k]);
        break;
    case ParameterMode::Function:
        reader.function(parameter.function);
        break;
    case ParameterMode::Default:
    case ParameterMode::Absent:
        break;
    }
    return reader.ok();
}

bool readColorOrGray(RecordReader& reader, uint32_t argument, ParameterRecord& parameter)
{
    if (!reader.isColor())
        return readParameter(reader, argument & 3u, 1, parameter);
    // The whole argument is compared, not its low two bits: 7 has low bits 3 as well, but is read
    // as an absent parameter and takes no bytes.
    if (argument != 3)
        return readParameter(reader, argument & 3u, 4, parameter);
    // The byte form: red, green, blue, alpha as one byte each, kept one byte a word.
    parameter = ParameterRecord{};
    parameter.mode = ParameterMode::Constant;
    parameter.words = 4;
    parameter.bytesForm = true;
    uint8_t bytes[4] = {};
    if (!reader.bytes(bytes, sizeof bytes))
        return false;
    for (uint32_t k = 0; k < 4; ++k)
        parameter.constant[k] = bytes[k];
    return true;
}

bool readWordOrFunction(RecordReader& reader, uint32_t mode, ParameterRecord& parameter)
{
    return readParameter(reader, mode, 1, parameter);
}

} // namespace Vornik::QuelmCpu
