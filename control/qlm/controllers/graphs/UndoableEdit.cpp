/*
 * Wraps a caller's function into one command of the data modifier and reports whether there was a
 * modifier to take it.
 */
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"

namespace Zelk::QLMDataControl {

bool runUndoableEdit(const QString& text, const std::function<void(Data::ModificationContext&)>& change,
                     const QString& mergeKey)
{
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return false;
    // change is captured by reference, so modify must be done with it before it returns.
    modifier->modify(
        [&change](Data::ModificationContext& context) {
            change(context);
            return true;
        },
        text, mergeKey);
    return true;
}

} // namespace Zelk::QLMDataControl
