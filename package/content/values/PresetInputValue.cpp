/*
 * Stores a boost::any as the value of a preset input and reads it back, with the input's type code
 * choosing the constant class through the creation correspondence. Writes bypass the history and
 * install a new constant even when the value is equal. The constant and the spot colour are
 * separate fields, which the setter fills together for types other than INTEGER1.
 */
#include "package/content/values/PresetInputValue.h"

#include "package/content/values/ConstantValueMaking.h"
#include "package/content/values/InputValueForms.h"
#include "package/content/values/Preset.h"

namespace Zelk::QLMData {

namespace {

void setSpotColour(Content::PresetInput& input, unsigned int bookId, const std::string& id)
{
    input.spotColorInfo.spotColorBookId.setValueWithoutHistory(bookId);
    input.spotColorInfo.spotColorId.setValueWithoutHistory(id);
}

// The INTEGER1 component: a Vec<int, 1>, or the bits of an unsigned int.
const Data::Vec<int, 1>* integer1Of(const boost::any& value, Data::Vec<int, 1>& storage)
{
    if (const auto* vector = boost::any_cast<Data::Vec<int, 1>>(&value))
        return vector;
    // The conversion keeps the bit pattern, so 4294967295 is stored as -1.
    if (const unsigned int* number = boost::any_cast<unsigned int>(&value)) {
        storage[0] = static_cast<int>(*number);
        return &storage;
    }
    return nullptr;
}

} // namespace

bool setPresetInputValue(Content::PresetInput& input, const boost::any& value)
{
    // A type code without a constant class never reaches the lambda, and the result is false with
    // nothing written.
    return visitConstantType<bool>(input.type.value(), [&](auto zero) {
        using T = decltype(zero);
        if constexpr (std::is_same_v<T, Data::Vec<int, 1>>) {
            Data::Vec<int, 1> storage;
            // The pointer may refer to storage, which has to live until the constant has been made
            // from it.
            const Data::Vec<int, 1>* component = integer1Of(value, storage);
            if (!component)
                return false;
            // The spot colour stays as it was.
            input.paramValue.setValueWithoutHistory(makeConstantValue(*component));
            return true;
        } else {
            // A plain value clears any spot colour, so an earlier one cannot be attached to the
            // new components.
            if (const T* typed = boost::any_cast<T>(&value)) {
                input.paramValue.setValueWithoutHistory(makeConstantValue(*typed));
                setSpotColour(input, 0, {});
                return true;
            }
            // Data::Color is tried only for the three- and four-float vectors; other types compile
            // without this branch.
            if constexpr (InputValueForms::isColourVector<T>) {
                if (const auto* colour = boost::any_cast<Data::Color<T>>(&value)) {
                    input.paramValue.setValueWithoutHistory(makeConstantValue(colour->value));
                    setSpotColour(input, colour->spotColorBookId, colour->spotColorId);
                    return true;
                }
            }
            // A refused value leaves both the old constant and its spot colour untouched.
            return false;
        }
    });
}

boost::any presetInputValueToAny(const Content::PresetInput& input)
{
    const unsigned int code = input.type.value();
    // INTEGER1 reads back as a Vec<int, 1>, also when it was set from an unsigned int.
    return visitConstantType<boost::any>(code, [&](auto zero) {
        return InputValueForms::constantToAny<decltype(zero)>(input.paramValue.value(), input.spotColorInfo,
                                                              InputValueForms::isColourCode(code));
    });
}

} // namespace Zelk::QLMData
