/*
 * Wraps the caller's step in a function that runs it and then always reports success, and passes
 * that with the caller's text to the application-wide DataModifierAsync component.
 */
#include "control/module/UndoableModification.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"

namespace Dyx::ModuleDataControl {

void modifyUndoable(const std::function<void(Zelk::Data::ModificationContext&)>& step, const QString& text)
{
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&step](Zelk::Data::ModificationContext& context) {
            step(context);
            return true;
        },
        text, QString());
}

} // namespace Dyx::ModuleDataControl
