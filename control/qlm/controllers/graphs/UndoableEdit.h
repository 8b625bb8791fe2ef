#pragma once
// Runs a change as one undoable command of the registered data modifier; attribute writes.

#include <QString>

#include <functional>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// Runs change as one undoable command of the registered data modifier, at once; false,
// with nothing run, when no data modifier is registered. An empty merge key never merges.
bool runUndoableEdit(const QString& text, const std::function<void(Data::ModificationContext&)>& change,
                     const QString& mergeKey = QString());

// Sets one attribute as its own undoable command.
template <class Attribute, class T>
void writeAttribute(Attribute& attribute, const T& value, const QString& text)
{
    runUndoableEdit(text, [&](Data::ModificationContext& context) { attribute.setValue(context, value); });
}

} // namespace Zelk::QLMDataControl
