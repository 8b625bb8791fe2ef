#pragma once
// One options list of a graph, node or function graph: "group/key" texts, set by command.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/Options.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include "control/qlm/LazySignal.h"

#include <functional>
#include <list>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// One options list of a graph, node or function graph: named texts, grouped by
// "group/key" names. Every change is told as (name, value text), a removal with a null
// QVariant.
class OptionsController
{
public:
    explicit OptionsController(const Data::DataPointerBox<QLMData::Content::Options>& options);
    ~OptionsController();
    OptionsController(const OptionsController&) = delete;
    OptionsController& operator=(const OptionsController&) = delete;

    using ChangeHandler = std::function<void(const QString&, const QVariant&)>;
    LazySignal<void(const QString&, const QVariant&)> optionChanged;
    // Runs before optionChanged's slots: the owning controller's own follow-up, kept out of
    // the signal so that a signal nobody else connects costs nothing.
    void setChangeHandler(ChangeHandler handler) { m_changeHandler = std::move(handler); }

    // The value text of the first option of the name, else defaultValue.
    QVariant getOption(const QString& name, const QVariant& defaultValue = QVariant()) const;
    Data::DataPointerBox<QLMData::Content::Option> findOption(const QString& name) const;
    // The options named "prefix/key" by key (every option for an empty prefix).
    QMap<QString, QVariant> getOptions(const QString& prefix = QString()) const;

    // "Set Option"; no command when the value is already the option's. An empty text
    // removes the option.
    void setOption(const QString& name, const QVariant& value);
    // Replaces the group (the whole list for an empty prefix) in one command, "Set Options"
    // unless commandText is given.
    void setOptions(const QMap<QString, QVariant>& options, const QString& prefix = QString(),
                    bool keepEmptyValues = false, const QString& commandText = QString(),
                    const QString& mergeKey = QString());
    void setOptionsInContext(const QMap<QString, QVariant>& options, Data::ModificationContext& context,
                             const QString& prefix = QString(), bool keepEmptyValues = false);

private:
    void onOptionsInsertedOrRemoved(const Data::DataMessage& message);
    void onOptionChanged(const Data::DataMessage& message);
    QLMData::Content::Option* firstOption(const std::string& name) const;
    void tell(const QString& name, const QVariant& value);

    Data::DataPointerBox<QLMData::Content::Options> m_options;
    Data::ListenerBridge<7, Data::Inserted | Data::Removed> m_optionsListener;
    Data::ListenerBridge<7, Data::ChildModified> m_optionListener;
    std::list<QString> m_optionNames;
    ChangeHandler m_changeHandler;
};

} // namespace Zelk::QLMDataControl
