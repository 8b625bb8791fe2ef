/*
 * Serves a flat list of name and value texts as options, with groups made by a "prefix/" at the
 * start of the name. Reads scan the list each time, while edits run as undoable commands that
 * change the list itself. Notifications do not come from the setters: listeners on the list and on
 * each option pick up the changes and pass them to tell, so edits made elsewhere are reported in
 * the same way. A list of names runs parallel to the options so that a removal can still be
 * reported by name.
 */
#include "control/qlm/controllers/parameters/OptionsController.h"

#include "data/modification/ModificationContext.h"
#include "package/content/ContentFactories.h"
#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using QLMData::Content::Option;

namespace {

QString textOf(const Option& option)
{
    return QString::fromStdString(option.value.value());
}

// The slash is part of the prefix, so "ui" becomes "ui/" and does not match "uix/size". An empty
// prefix stays empty and matches every name.
std::string groupPrefixOf(const QString& prefix)
{
    return prefix.isEmpty() ? std::string() : prefix.toStdString() + "/";
}

} // namespace

OptionsController::OptionsController(const Data::DataPointerBox<QLMData::Content::Options>& options)
    : m_options(options)
{
    m_optionsListener.connect(this, &OptionsController::onOptionsInsertedOrRemoved);
    m_optionListener.connect(this, &OptionsController::onOptionChanged);
    if (!m_options)
        return;
    m_options->addListener(&m_optionsListener);
    if (!m_options->empty()) {
        // Options already in the list are fed through the insertion path as if they had just
        // arrived, which attaches their listeners and fills m_optionNames. Without this, later
        // index changes would be applied to a name list that lacks them. The tells made here reach
        // nobody, as no handler or slot can be set before the constructor ends.
        Data::DataMessage present(m_options.get(), nullptr);
        present.edits = Data::IndexChangeList(static_cast<int>(m_options->size()));
        onOptionsInsertedOrRemoved(present);
    }
}

OptionsController::~OptionsController() = default;

Option* OptionsController::firstOption(const std::string& name) const
{
    if (!m_options)
        return nullptr;
    for (Data::BaseObject* item : *m_options) {
        auto* option = static_cast<Option*>(item);
        if (option->name.value() == name)
            return option;
    }
    return nullptr;
}

QVariant OptionsController::getOption(const QString& name, const QVariant& defaultValue) const
{
    const Option* option = firstOption(name.toStdString());
    return option ? QVariant(textOf(*option)) : defaultValue;
}

Data::DataPointerBox<Option> OptionsController::findOption(const QString& name) const
{
    return Data::DataPointerBox<Option>(firstOption(name.toStdString()));
}

QMap<QString, QVariant> OptionsController::getOptions(const QString& prefix) const
{
    QMap<QString, QVariant> result;
    if (!m_options)
        return result;
    const std::string group = groupPrefixOf(prefix);
    for (Data::BaseObject* item : *m_options) {
        const auto* option = static_cast<const Option*>(item);
        const std::string& name = option->name.value();
        // A name shorter than the group never compares equal, so substr stays in range. With
        // prefix "ui", "ui/size" is stored under "size". When a name is repeated the last value
        // stays, since insert replaces, whereas getOption reads the first.
        if (name.compare(0, group.size(), group) == 0)
            result.insert(QString::fromStdString(name.substr(group.size())), textOf(*option));
    }
    return result;
}

void OptionsController::setOption(const QString& name, const QVariant& value)
{
    const std::string key = name.toStdString();
    const std::string text = value.toString().toStdString();
    // Avoids an empty undo step when nothing would change. Values are compared as text, so the
    // number 5 equals a stored "5".
    if (const Option* existing = firstOption(key); existing && existing->value.value() == text)
        return;
    if (!m_options)
        return;
    runUndoableEdit(QCoreApplication::translate("Zelk::QLMDataControl::OptionsController", "Set Option"),
                    [&](Data::ModificationContext& context) {
                        // The search is repeated with an iterator because eraseAt needs a
                        // position, not the pointer that firstOption gives.
                        for (auto it = m_options->begin(); it != m_options->end(); ++it) {
                            auto* option = static_cast<Option*>(*it);
                            if (option->name.value() != key)
                                continue;
                            if (text.empty())
                                m_options->eraseAt(context, it);
                            else
                                option->value.setValue(context, text);
                            // Only the first option of the name is touched. Leaving here also
                            // keeps the loop from advancing an iterator whose element was just
                            // erased.
                            return;
                        }
                        // Reached when no option has the name; an empty text then adds nothing.
                        if (!text.empty())
                            m_options->pushBack(context, QLMData::Content::createOption(key, text));
                    });
}

void OptionsController::setOptions(const QMap<QString, QVariant>& options, const QString& prefix,
                                   bool keepEmptyValues, const QString& commandText, const QString& mergeKey)
{
    const QString text = commandText.isEmpty()
                             ? QCoreApplication::translate("Zelk::QLMDataControl::OptionsController", "Set Options")
                             : commandText;
    runUndoableEdit(
        text, [&](Data::ModificationContext& context) { setOptionsInContext(options, context, prefix, keepEmptyValues); },
        mergeKey);
}

// Does the replacement inside a context the caller already holds, so it becomes part of that
// caller's edit. A list outside a data tree is left alone.
void OptionsController::setOptionsInContext(const QMap<QString, QVariant>& options, Data::ModificationContext& context,
                                            const QString& prefix, bool keepEmptyValues)
{
    if (!m_options || !m_options->isInDataTree())
        return;
    const std::string group = groupPrefixOf(prefix);
    // eraseAt answers the position after the erased option, so the iterator advances by itself
    // only past options that are kept. For prefix "ui" and new options {c: 1}, the list ui/a, x,
    // ui/b becomes x, ui/c.
    for (auto it = m_options->begin(); it != m_options->end();) {
        if (static_cast<Option*>(*it)->name.value().compare(0, group.size(), group) == 0)
            it = m_options->eraseAt(context, it);
        else
            ++it;
    }
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string value = it.value().toString().toStdString();
        // The old group is already erased, so skipping an empty value means the option is gone
        // afterwards.
        if (value.empty() && !keepEmptyValues)
            continue;
        m_options->pushBack(context, QLMData::Content::createOption(group + it.key().toStdString(), value));
    }
}

void OptionsController::tell(const QString& name, const QVariant& value)
{
    if (m_changeHandler)
        m_changeHandler(name, value);
    optionChanged(name, value);
}

void OptionsController::onOptionChanged(const Data::DataMessage& message)
{
    if (const auto* option = dynamic_cast<const Option*>(message.object.get()))
        tell(QString::fromStdString(option->name.value()), textOf(*option));
}

void OptionsController::onOptionsInsertedOrRemoved(const Data::DataMessage& message)
{
    if (!m_options)
        return;
    Data::applyIndexChangeList(
        message.edits, *m_options, m_optionNames,
        [this](Data::BaseObject* item, auto) {
            auto* option = static_cast<Option*>(item);
            // Removal does not detach the listener, so an option that returns to the list may
            // still carry it and must not get it a second time.
            if (!option->hasListener(&m_optionListener))
                option->addListener(&m_optionListener);
            const QString name = QString::fromStdString(option->name.value());
            tell(name, textOf(*option));
            // The returned name becomes the option's entry in m_optionNames. The removal callback
            // below receives that entry instead of the option, which is how it knows what to
            // report.
            return name;
        },
        nullptr, [this](const QString& name, auto) { tell(name, QVariant()); }, nullptr);
}

} // namespace Zelk::QLMDataControl
