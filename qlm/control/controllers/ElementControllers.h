/*
 * Gives folders and functions a controller that is reached through a listener of the element. The
 * static getter of the matching listener class takes the element's handle, obtains the listener
 * through sGetListenerOf and returns the controller it holds as a shared pointer. The controller
 * keeps a handle to the element rather than copies of its values.
 */
#pragma once

#include "qlm/content/Content.h"
#include "qlm/content/Function.h"
#include "qlm/control/controllers/ControllerListener.h"

#include <QString>

namespace Zelk::QLMDataControl {

// The least of the package-level controllers of folders and functions: the element and
// its identifier. The controllers of those elements build on these.
template <class Element>
class ElementController
{
public:
    explicit ElementController(const Data::DataPointerBox<Element>& element)
        : element(element)
    {
    }
    virtual ~ElementController() = default;

    const Data::DataPointerBox<Element>& getElement() const { return element; }
    // Read from the element at each call, so a rename shows at once. The handle must not be empty.
    QString getIdentifier() const { return QString::fromStdString(element->identifier.value()); }

private:
    Data::DataPointerBox<Element> element;
};

class FunctionController : public ElementController<QLMData::Content::Function>
{
public:
    using ElementController::ElementController;
};

class GroupController : public ElementController<QLMData::Content::Group>
{
public:
    using ElementController::ElementController;
};

class FunctionListener : public ControllerListener<QLMData::Content::Function, FunctionController>
{
public:
    using ControllerListener::ControllerListener;
    static QSharedPointer<FunctionController>
    sGetController(const Data::DataPointerBox<QLMData::Content::Function>& box)
    {
        // The box is dereferenced before the lookup, so callers must pass one that is set.
        return sGetListenerOf<FunctionListener>(*box)->controller();
    }
};

class GroupListener : public ControllerListener<QLMData::Content::Group, GroupController>
{
public:
    using ControllerListener::ControllerListener;
    static QSharedPointer<GroupController> getController(const Data::DataPointerBox<QLMData::Content::Group>& box)
    {
        // As with functions, an empty box is not accepted.
        return sGetListenerOf<GroupListener>(*box)->controller();
    }
};

} // namespace Zelk::QLMDataControl
