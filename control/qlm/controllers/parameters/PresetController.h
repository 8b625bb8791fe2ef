#pragma once
// The controllers of a graph preset and its stored input values, every write one command.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/values/Preset.h"

#include <boost/any.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

// One stored input value of a preset: the uid and identifier of the graph input it sets,
// its type and its value with the spot colour. Every write is one command.
class PresetInputController
{
public:
    explicit PresetInputController(const Data::DataPointerBox<QLMData::Content::PresetInput>& presetInput);

    QLMData::Content::PresetInput* getPresetInput() const { return m_presetInput.get(); }
    // 0, empty or an empty any once the preset input is gone.
    unsigned int getUid() const;
    std::string getIdentifier() const;
    unsigned int getType() const;
    // The constant as its held type; float3/float4 with a spot colour book id as a Color.
    // Empty for a function graph, a plain float constant or no value.
    boost::any getValue() const;

    void setUid(unsigned int uid);
    void setIdentifier(const std::string& identifier);
    // The value is left as it is.
    void setType(unsigned int type);
    // "Set presetinput value": a Color sets the spot colour, any other value clears it; an
    // unsigned int is stored as a one-component integer; other held types change nothing.
    void setValue(const boost::any& value);

private:
    template <class T>
    void doSetValue(const T& value, unsigned int spotColorBookId, const std::string& spotColorId);

    Data::DataPointerBox<QLMData::Content::PresetInput> m_presetInput;
};

// One preset of a compositing graph: its label, user tags and a PresetInputController per
// preset input, in list order.
class PresetController : public boost::signals2::trackable
{
public:
    explicit PresetController(const Data::DataPointerBox<QLMData::Content::Preset>& preset);
    ~PresetController();
    PresetController(const PresetController&) = delete;
    PresetController& operator=(const PresetController&) = delete;

    // The position the preset input held before the move.
    boost::signals2::signal<void(std::size_t)> presetInputMoved;
    // Before the preset input's controller is deleted.
    boost::signals2::signal<void(std::size_t)> presetInputRemoved;
    // The label or the user tags changed.
    boost::signals2::signal<void()> presetChanged;

    QLMData::Content::Preset* getPreset() const { return m_preset.get(); }
    std::string getLabel() const;
    std::string getUsertags() const;
    unsigned int getPresetInputCount() const { return static_cast<unsigned int>(m_inputs.size()); }
    // Null for an index past the end.
    PresetInputController* getPresetInputController(unsigned int index) const;
    // The last preset input with the uid, or null.
    PresetInputController* getPresetInputControllerByUid(unsigned int uid) const;

    // "Add PresetInput": appended; its controller (the last with the uid), or null.
    PresetInputController* addPresetInput(unsigned int uid, const std::string& identifier, const boost::any& value,
                                          unsigned int type);
    void setLabel(const std::string& label);
    void setUsertags(const std::string& usertags);

private:
    void updatePresetInputControllers(const Data::IndexChangeList& script);

    Data::ListenerBridge<5, Data::Inserted | Data::Removed | Data::Moved> m_inputsBridge;
    Data::ListenerBridge<5, Data::ValueChanged> m_labelBridge;
    Data::ListenerBridge<5, Data::ValueChanged> m_userTagsBridge;
    Data::DataPointerBox<QLMData::Content::Preset> m_preset;
    std::list<std::unique_ptr<PresetInputController>> m_inputs;
};

} // namespace Zelk::QLMDataControl
