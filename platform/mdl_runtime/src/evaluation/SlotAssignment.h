#pragma once
// The write of an assignment statement into a function's slot: the whole slot, or the field,
// element, column or component its index path names. Shared by the interpreter, which
// evaluates each index as the walk needs it, and by the row program, which has them at hand.

#include "platform/mdl_runtime/src/evaluation/EvalValue.h"

#include <string>

namespace mdlrt {

// `index(k)` gives the value of the path's k-th index, or null on a failure (its reason set by
// the caller); false with `error` set when an index is out of range.
template <class IndexAt>
bool assignSlot(EvalValue& slot, std::size_t pathLength, EvalValue&& value, IndexAt index, const std::string& function,
                std::string& error)
{
    const auto outOfRange = [&] {
        error = "an index is out of range in '" + function + "'";
        return false;
    };
    EvalValue* target = &slot;
    for (std::size_t k = 0; k < pathLength; ++k) {
        const EvalValue* at = index(k);
        if (!at)
            return false;
        const double i = at->n[0];
        const bool last = k + 1 == pathLength;
        if (target->kind == EvalValue::Struct || target->kind == EvalValue::Array) {
            if (i < 0 || i >= static_cast<double>(target->parts.size()))
                return outOfRange();
            target = &target->parts[static_cast<std::size_t>(i)];
            continue;
        }
        const int columns = target->kind == EvalValue::Matrix ? target->size : target->count();
        if (i < 0 || i >= columns)
            return outOfRange();
        const auto column = static_cast<std::size_t>(i);
        if (target->kind == EvalValue::Matrix && last) { // a whole column
            for (std::size_t r = 0; r < target->rows; ++r)
                target->n[column * target->rows + r] = value.n[r];
            return true;
        }
        if (target->kind == EvalValue::Matrix && k + 2 == pathLength) { // one component of a column
            const EvalValue* row = index(k + 1);
            if (!row)
                return false;
            if (row->n[0] < 0 || row->n[0] >= target->rows)
                return outOfRange();
            target->n[column * target->rows + static_cast<std::size_t>(row->n[0])] = value.n[0];
            return true;
        }
        if (!last) {
            error = "a component is indexed further in '" + function + "'";
            return false;
        }
        target->n[column] = value.n[0];
        return true;
    }
    *target = std::move(value);
    return true;
}

} // namespace mdlrt
