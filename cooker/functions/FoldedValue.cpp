/*
 * Turns evaluator slots into typed values for the folding rules. Both readers treat an unconnected
 * input as a known zero and carry a slot's unknown state along; they differ in how they answer a
 * constant of another type.
 */
#include "cooker/functions/FoldedValue.h"

#include <type_traits>

namespace Zelk::Cooker::Detail {

namespace {

// Booleans and integers share alternative 0, held as the 32-bit pattern.
template <class T>
using HeldAlternative = std::conditional_t<std::is_same_v<T, bool> || std::is_same_v<T, int>, unsigned int, T>;

// The pattern 0xFFFFFFFF reads as -1 for int, and 2 reads as true for bool.
template <class T>
T fromHeld(const HeldAlternative<T>& held)
{
    if constexpr (std::is_same_v<T, bool>)
        return held != 0;
    else if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(held);
    else
        return held;
}

} // namespace

template <class T>
FoldedValue<T> FoldedValue<T>::fromSlot(const Slot* slot)
{
    if (!slot)
        return FoldedValue(T{}, true);
    if (!slot->isConstant)
        return FoldedValue(T{}, false);
    return FoldedValue(fromHeld<T>(boost::get<HeldAlternative<T>>(slot->value)), true);
}

template <class T>
FoldedValue<T> FoldedValue<T>::tryFromSlot(const Slot* slot, bool& typeMatches)
{
    // Set before the early return, so an unconnected or unknown operand counts as matching.
    typeMatches = true;
    if (!slot || !slot->isConstant)
        return fromSlot(slot);
    // The pointer form of boost::get yields null on a mismatch instead of throwing.
    if (const auto* held = boost::get<HeldAlternative<T>>(&slot->value))
        return FoldedValue(fromHeld<T>(*held), true);
    typeMatches = false;
    return FoldedValue(T{}, true);
}

// This list must agree with the extern declarations in the header, or users of a missing type fail
// to link.
template struct FoldedValue<bool>;
template struct FoldedValue<int>;
template struct FoldedValue<Data::Vec<int, 2>>;
template struct FoldedValue<Data::Vec<int, 3>>;
template struct FoldedValue<Data::Vec<int, 4>>;
template struct FoldedValue<float>;
template struct FoldedValue<Data::Vec<float, 2>>;
template struct FoldedValue<Data::Vec<float, 3>>;
template struct FoldedValue<Data::Vec<float, 4>>;
template struct FoldedValue<std::string>;

} // namespace Zelk::Cooker::Detail
