/*
 * Reads and writes a function node's constant as a typed value and passes on change notices. A
 * FuncDataListener turns data messages into its signal, and a modifier attached to it repeats that
 * signal as its own. Reads go through findEntry and fall back to a default; writes first compare
 * with that read, then run one command that updates the entry found or appends a new one. The
 * template bodies are compiled here for a fixed set of types.
 */
#include "control/qlm/controllers/functions/FuncDataModifier.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/content/values/ConstantValueTypes.h"

#include <QCoreApplication>

#include <boost/bind/bind.hpp>

namespace Zelk::QLMDataControl {

using QLMData::Content::ConstantValueInt1;
using QLMData::Content::ConstantValueInt32;
using QLMData::Content::FuncData;

// Base and listener -----------------------------------------------------------------------------

BaseFuncDataModifier::~BaseFuncDataModifier()
{
    setFuncDataListener(nullptr);
}

void BaseFuncDataModifier::setFuncDataListener(FuncDataListener* listener)
{
    if (listener == funcDataListener)
        return;
    if (funcDataListener) {
        // Sent while the old listener is still attached. Replacing listener A by B thus notifies
        // twice, here and at the end; a first attachment or a plain detachment notifies once.
        funcDataChanged();
        // The connection may have ended already, since destroying a boost signal disconnects its
        // slots.
        if (funcDataListenerConnection.connected())
            funcDataListenerConnection.disconnect();
    }
    funcDataListener = listener;
    if (!listener)
        return;
    // Bound with boost::bind: the connection ends with this (trackable) modifier.
    funcDataListenerConnection =
        listener->funcDataChanged.connect(boost::bind(&BaseFuncDataModifier::notifyFuncDataChanged, this));
    funcDataChanged();
}

FuncDataListener::FuncDataListener(const Data::DataPointerBox<Data::BaseObject>& object)
{
    dataListener.connect(this, &FuncDataListener::onFuncDataMessage);
    if (object)
        object->addListener(&dataListener);
}

FuncDataListener::~FuncDataListener()
{
    // Members outlive the destructor body, so the signal still works here and attached modifiers
    // hear one last change before their connection ends.
    funcDataChanged();
}

void FuncDataListener::onFuncDataMessage(const Data::DataMessage& message)
{
    if (!(message.type & Data::Deleted))
        funcDataChanged();
}

// Typed modifiers -------------------------------------------------------------------------------

namespace {

const std::string constantName = "__constant__";

// The default of the enum interpretation counts up from 0; any other is all zeros.
template <class T>
T defaultFuncDataValue(const QLMData::Desc::Function* description)
{
    if constexpr (std::is_same_v<T, Data::Vec<int, 2>> || std::is_same_v<T, Data::Vec<int, 3>> ||
                  std::is_same_v<T, Data::Vec<int, 4>>) {
        T value{};
        // For Vec<int, 3> the enum case gives (0, 1, 2), otherwise (0, 0, 0). A null description
        // counts as not enum.
        if (description && description->option("valueInterpretation") == QLatin1String("enum"))
            for (int i = 0; i < T::size; ++i)
                value[i] = i;
        return value;
    } else {
        return T{};
    }
}

} // namespace

template <class T>
FuncDataModifier<T>::FuncDataModifier(const Data::DataPointerBox<FuncDataList>& funcDatas,
                                      std::shared_ptr<QLMData::Desc::Function> functionDesc)
    : funcDatas(funcDatas), functionDesc(std::move(functionDesc))
{
}

template <class T>
FuncDataModifier<T>::~FuncDataModifier() = default;

template <class T>
FuncData* FuncDataModifier<T>::findEntry() const
{
    if (!funcDatas || !functionDesc)
        return nullptr;
    // Package files name the constant "__constant__"; an entry named after the function
    // is read too.
    for (Data::BaseObject* child : *funcDatas)
        if (auto* entry = static_cast<FuncData*>(child);
            entry->name.value() == constantName || entry->name.value() == functionDesc->identifier)
            return entry;
    return nullptr;
}

template <class T>
T FuncDataModifier<T>::defaultValue() const
{
    return defaultFuncDataValue<T>(functionDesc.get());
}

template <class T>
T FuncDataModifier<T>::getFuncDataValue() const
{
    // A list outside the live tree reads as the default even when it has a matching entry.
    if (!funcDatas || !funcDatas->isInDataTree())
        return defaultValue();
    const FuncData* entry = findEntry();
    if (!entry)
        return defaultValue();
    const Data::BaseObject* constant = entry->constantValue.value();
    if constexpr (std::is_same_v<T, Data::Vec<int, 1>>) {
        // A single integer may be stored in either class, so both are tried. The cast undoes the
        // one in setFuncDataValue: -1 is written as 4294967295 and reads back as -1.
        if (const auto* stored = dynamic_cast<const ConstantValueInt32*>(constant))
            return T{{static_cast<int>(stored->value())}};
        if (const auto* stored = dynamic_cast<const ConstantValueInt1*>(constant))
            return stored->value();
        return T{};
    } else {
        const auto* stored = dynamic_cast<const QLMData::ConstantClass<T>*>(constant);
        return stored ? stored->value() : defaultValue();
    }
}

template <class T>
bool FuncDataModifier<T>::setFuncDataValue(const T& value)
{
    // Compared with the value as read, defaults included: writing the default to a node without an
    // entry returns false and adds no entry.
    if (getFuncDataValue() == value)
        return false;
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier || !functionDesc)
        return false;
    const QString label = QCoreApplication::translate("Zelk::QLMData::Desc::Functions", functionDesc->label.c_str());
    const QString text =
        QCoreApplication::translate("Dyx::Editor::DataController::FuncDataModifier", "CHANGE_THE_FUNCDATA_VALUE_%1_HISTORY_DESC")
            .arg(label);
    const Data::DataPointerBox<FuncDataList> list = funcDatas;
    modifier->modify(
        [this, list, value](Data::ModificationContext& context) {
            if (!list)
                return false;
            using Constant = QLMData::ConstantClass<T>;
            // Looked up inside the command, so the edit goes to the entry as it stands when the
            // command runs.
            if (FuncData* entry = findEntry()) {
                Data::BaseObject* constant = entry->constantValue.value();
                if constexpr (std::is_same_v<T, Data::Vec<int, 1>>) {
                    // Updated in place to keep its class; without this branch a ConstantValueInt32
                    // would fall through and be replaced by a new Constant.
                    if (auto* stored = dynamic_cast<ConstantValueInt32*>(constant)) {
                        stored->setValue(context, static_cast<unsigned int>(value[0]));
                        return true;
                    }
                }
                if (auto* stored = dynamic_cast<Constant*>(constant)) {
                    stored->setValue(context, value);
                    return true;
                }
                // A constant of another class is replaced by one of this class.
                auto* replacement = new Constant;
                // The replacement is not in the tree yet, so its value needs no history; the one
                // recorded edit is putting it into the entry.
                replacement->setValueWithoutHistory(value);
                entry->constantValue.setValue(context, replacement);
                return true;
            }
            // Name and constant are filled in before pushBack, the single recorded edit, so undo
            // takes the whole entry away and the list receives it complete.
            auto* entry = new FuncData;
            entry->name.setValueWithoutHistory(constantName);
            auto* constant = new Constant;
            constant->setValueWithoutHistory(value);
            entry->constantValue.setValueWithoutHistory(constant);
            list->pushBack(context, entry);
            return true;
        },
        text, QStringLiteral("datacontent"));
    return true;
}

template <class T>
bool FuncDataModifier<T>::resetFuncDataValue()
{
    // Stores the default as a value instead of erasing the entry.
    return setFuncDataValue(defaultValue());
}

// The header declares the same set as extern templates; a new type needs a line in both places.
template class FuncDataModifier<bool>;
template class FuncDataModifier<Data::Vec<int, 1>>;
template class FuncDataModifier<Data::Vec<int, 2>>;
template class FuncDataModifier<Data::Vec<int, 3>>;
template class FuncDataModifier<Data::Vec<int, 4>>;
template class FuncDataModifier<Data::Vec<float, 1>>;
template class FuncDataModifier<Data::Vec<float, 2>>;
template class FuncDataModifier<Data::Vec<float, 3>>;
template class FuncDataModifier<Data::Vec<float, 4>>;
template class FuncDataModifier<std::string>;

} // namespace Zelk::QLMDataControl
