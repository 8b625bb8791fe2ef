#pragma once
// The controller of one usage of a graph input or output: name, components, colour space.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/values/ParamInput.h"

#include <boost/signals2/signal.hpp>

#include <string>

namespace Zelk::QLMDataControl {

// One usage of a graph input or output: name, components and colour space, each edited
// by one undoable command and announced by its own signal.
class UsageController
{
public:
    explicit UsageController(QLMData::Content::Usage* usage);
    UsageController(const UsageController&) = delete;
    UsageController& operator=(const UsageController&) = delete;

    boost::signals2::signal<void()> componentsChanged;
    boost::signals2::signal<void()> nameChanged;
    boost::signals2::signal<void()> colorSpaceChanged;

    // Empty once the usage is gone.
    std::string getComponents() const;
    std::string getName() const;
    std::string getColorSpace() const;
    // The colour space, or, when it is empty, the default of the usage name for the
    // selector (the table of the built-in colour spaces).
    std::string getEffectiveColorSpace(bool defaultSelector = false) const;
    QLMData::UsageRecord getDescUsage() const;

    // "Set usage components", "Set usage name", "Set usage colorspace": a command even for
    // an equal value.
    void setComponents(const std::string& components);
    void setName(const std::string& name);
    void setColorSpace(const std::string& colorSpace);

    const Data::DataPointerBox<QLMData::Content::Usage>& getUsage() const { return m_usage; }

private:
    Data::ListenerBridge<7, Data::ValueChanged> m_componentsBridge;
    Data::ListenerBridge<7, Data::ValueChanged> m_nameBridge;
    Data::ListenerBridge<7, Data::ValueChanged> m_colorSpaceBridge;
    Data::DataPointerBox<QLMData::Content::Usage> m_usage;
};

} // namespace Zelk::QLMDataControl
