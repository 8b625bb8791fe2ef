#pragma once
// The controller of one graph input: reads, one command per edit, a signal per attribute.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/controllers/parameters/UsagesController.h"

#include <QString>

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

// One input of a graph: reads, one command per edit, and a signal per watched attribute.
// The two kinds (entry, tweak) decide how the type changes.
class InputController
{
public:
    explicit InputController(QLMData::Content::ParamInput* input);
    virtual ~InputController();
    InputController(const InputController&) = delete;
    InputController& operator=(const InputController&) = delete;

    virtual void setType(unsigned int type) = 0;

    boost::signals2::signal<void(const QString&)> identifierChanged;
    boost::signals2::signal<void(const QString&)> labelChanged;
    boost::signals2::signal<void(const QString&)> descriptionChanged;
    boost::signals2::signal<void(const QString&)> visibleIfConditionChanged;
    boost::signals2::signal<void()> typeChanged;
    boost::signals2::signal<void()> defaultValueChanged;
    // Any change below the input.
    boost::signals2::signal<void()> changed;

    const Data::DataPointerBox<QLMData::Content::ParamInput>& getData() const { return m_input; }
    // Empty texts and 0 once the input is gone.
    unsigned int getUid() const;
    QString getIdentifier() const;
    std::string getIdentifierStdString() const;
    QString getLabel() const;
    QString getDescription() const;
    QString getUserTags() const;
    QString getGroup() const;
    QString getVisibleIfCondition() const;
    unsigned int getType() const;

    // Commands "Debug: set ... of input" (untranslated); the visible-if edit has no text.
    // The identifier is made valid and unique among the graph's other inputs.
    void setIdentifier(const QString& identifier);
    void setLabel(const QString& label);
    void setDescription(const QString& description);
    void setUserTags(const QString& tags);
    void setGroup(const QString& group);
    void setVisibleIfCondition(const QString& condition);

protected:
    Data::DataPointerBox<QLMData::Content::ParamInput> m_input;

private:
    Data::ListenerBridge<2, Data::ValueChanged> m_identifierListener;
    Data::ListenerBridge<7, Data::ValueChanged> m_labelListener;
    Data::ListenerBridge<7, Data::ValueChanged> m_descriptionListener;
    Data::ListenerBridge<7, Data::ValueChanged> m_visibleIfListener;
    Data::ListenerBridge<7, Data::ValueChanged> m_typeListener;
    Data::ListenerBridge<7, Data::ChildModified | Data::Inserted | Data::Removed> m_defaultValueListener;
    Data::ListenerBridge<7, Data::ChildModified> m_inputListener;
};

// A connectable input (an image entry) with the controller of its usages.
class EntryInputController : public InputController, public boost::signals2::trackable
{
public:
    explicit EntryInputController(QLMData::Content::ParamInput* input);
    ~EntryInputController() override;

    UsagesController* getUsagesController() const { return m_usages.get(); }
    // "Debug: set type of entry": the type alone, the default value is left as it is.
    void setType(unsigned int type) override;

private:
    std::unique_ptr<UsagesController> m_usages;
};

} // namespace Zelk::QLMDataControl
