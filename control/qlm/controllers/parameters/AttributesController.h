#pragma once
// Reads and edits one attributes block, each set one undoable step.

#include "data/attribute/Vec.h"
#include "data/listener/Listener.h"
#include "package/content/Attributes.h"

#include <QSharedPointer>

#include <boost/signals2/signal.hpp>

#include <string>

namespace Zelk::QLMDataControl {

class IconController;

// Reads and edits one attributes block; every set is one undoable step.
class AttributesController
{
public:
    explicit AttributesController(const Data::DataPointerBox<QLMData::Content::Attributes>& attributes);
    AttributesController(const AttributesController&) = delete;
    AttributesController& operator=(const AttributesController&) = delete;
    ~AttributesController();

    void setAuthor(const std::string& value);
    void setAuthorURL(const std::string& value);
    void setCategory(const std::string& value);
    void setDescription(const std::string& value);
    void setHideInLibrary(bool value);
    void setLabel(const std::string& value);
    void setPhysicalSize(const Data::Vec<float, 3>& value);
    void setTags(const std::string& value);
    void setUserTags(const std::string& value);

    std::string getAuthor() const;
    std::string getAuthorURL() const;
    std::string getCategory() const;
    std::string getDescription() const;
    bool getHideInLibrary() const;
    std::string getLabel() const;
    std::string getTags() const;
    std::string getUserTags() const;
    // False, with out untouched, while the size is the default (unset).
    bool getPhysicalSize(Data::Vec<float, 3>& out) const;

    // The controller of the block's icon, made with this controller.
    QSharedPointer<IconController> getIconController() const { return iconController; }

    // After every message of the physical size (edits, undo, redo).
    boost::signals2::signal<void()> physicalSizeChanged;

private:
    void onPhysicalSizeChanged(const Data::DataMessage& message);

    Data::DataPointerBox<QLMData::Content::Attributes> attributes;
    QSharedPointer<IconController> iconController;
    Data::ListenerBridge<5, 159> listener;
};

} // namespace Zelk::QLMDataControl
