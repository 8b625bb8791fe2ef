#pragma once
// Runs one step as one named undoable modification.

#include <QString>

#include <functional>

namespace Zelk::Data {
class ModificationContext;
}

namespace Dyx::ModuleDataControl {

// Runs `step` as one undoable modification named `text`; the step always succeeds.
void modifyUndoable(const std::function<void(Zelk::Data::ModificationContext&)>& step, const QString& text);

} // namespace Dyx::ModuleDataControl
