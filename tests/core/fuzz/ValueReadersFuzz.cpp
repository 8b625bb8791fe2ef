// The strict value readers on any text, as a package gives them: each reads the whole text or
// nothing, a number read is finite, and a list read holds exactly the components its text
// counts. Nothing may crash, read out of bounds or disagree with itself.
#include "core/text/ValueReaders.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void expect(bool holds)
{
    if (!holds)
        std::abort();
}

template <std::size_t Count, typename Read>
void readList(std::string_view text, char separator, Read read)
{
    if (const auto values = read(text, separator, Count))
        expect(values->size() == Count && Zelk::Core::componentCount(text, separator) == Count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<float> value = Zelk::Core::readFloatValue(text))
        expect(std::isfinite(*value));
    if (const std::optional<double> value = Zelk::Core::readDoubleValue(text))
        expect(std::isfinite(*value));
    // An int is a double too, and the same number.
    if (const std::optional<int> value = Zelk::Core::readIntValue(text)) {
        const std::optional<double> asDouble = Zelk::Core::readDoubleValue(text);
        expect(asDouble && *asDouble == double(*value));
    }
    (void)Zelk::Core::readBoolValue(text);
    for (const char separator : {' ', ';', ','}) {
        readList<1>(text, separator, Zelk::Core::readFloatValues);
        readList<4>(text, separator, Zelk::Core::readFloatValues);
        readList<2>(text, separator, Zelk::Core::readIntValues);
        readList<3>(text, separator, Zelk::Core::readIntValues);
    }
    return 0;
}
