/*
 * Reads and edits the value of one described parameter, held in its owner's parameter list as a
 * constant, as a function graph or, with no element at all, as the description's default. Public
 * calls turn the description's type code into a C++ type through dispatchValueType and pass it to
 * the typed templates of ModifierAccess. Edits go through runCommand, which wraps the change in
 * one undoable step carrying the merge key. Changes come back by another road: the list's listener
 * reports added elements, and three bridges on the attached element report its deletion and
 * changes to its value and its relativeTo. Both roads end in notifyValueChanged.
 */
#include "control/qlm/controllers/parameters/ParameterModifier.h"

#include "core/log/Log.h"
#include "data/modification/ModificationContext.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/values/ConstantValueMaking.h"
#include "package/content/descriptions/DescDefaultValue.h"
#include "package/content/edits/NodeEdits.h"
#include "control/qlm/controllers/parameters/ParametersListener.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

#include <type_traits>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
using QLMData::ConstantClass;
using Data::DataPointerBox;
using Data::ModificationContext;
using Data::Vec;

namespace {

const Core::Log::ChannelLogger s_parameterLog("ParameterModifier");

// Only vectors of three or four floats can travel with a spot colour as Data::Color<T>. getValue
// and switchToConstantValue test this at compile time, so Data::Color is not instantiated there
// for the other value types.
template <class T>
struct IsColourCapable : std::bool_constant<std::is_same_v<T, Vec<float, 3>> || std::is_same_v<T, Vec<float, 4>>>
{
};

// Runs body(T{}) for the value type of a description's type code; nothing for a code
// outside the table. Whole codes are compared, not single bits.
template <class Body>
void dispatchValueType(unsigned int code, Body&& body)
{
    // Several codes may share a type, but a combination that is not listed runs nothing: 0x102 is
    // read as one float, while 0x300 reaches the default branch. Callers therefore give their
    // result a fallback before the call, such as the empty any in getValue.
    switch (code) {
    case 0x4:
        body(bool{});
        break;
    case 0x10:
        body(0u);
        break;
    case 0x20:
        body(Vec<int, 2>{});
        break;
    case 0x40:
        body(Vec<int, 3>{});
        break;
    case 0x80:
        body(Vec<int, 4>{});
        break;
    case 0x100:
    case 0x102:
    case 0xFF4:
        body(Vec<float, 1>{});
        break;
    case 0x200:
        body(Vec<float, 2>{});
        break;
    case 0x400:
        body(Vec<float, 3>{});
        break;
    case 0x800:
    case 0x801:
    case 0x900:
    case 0x903:
        body(Vec<float, 4>{});
        break;
    case 0x4000:
    case 0x8000:
        body(std::string{});
        break;
    default:
        break;
    }
}

// The constant function node of each value type.
template <class T>
QLMData::Desc::FunctionsEnum constantFunctionOf()
{
    using namespace QLMData::Desc;
    // The final else answers 24 for whatever type is left, which today is Vec<float, 4>. A value
    // type added to dispatchValueType needs its own branch here, or it would silently get that
    // function.
    if constexpr (std::is_same_v<T, std::string>)
        return static_cast<FunctionsEnum>(15);
    else if constexpr (std::is_same_v<T, bool>)
        return static_cast<FunctionsEnum>(16);
    else if constexpr (std::is_same_v<T, unsigned int>)
        return static_cast<FunctionsEnum>(17);
    else if constexpr (std::is_same_v<T, Vec<int, 2>>)
        return static_cast<FunctionsEnum>(18);
    else if constexpr (std::is_same_v<T, Vec<int, 3>>)
        return static_cast<FunctionsEnum>(19);
    else if constexpr (std::is_same_v<T, Vec<int, 4>>)
        return static_cast<FunctionsEnum>(20);
    else if constexpr (std::is_same_v<T, Vec<float, 1>>)
        return static_cast<FunctionsEnum>(21);
    else if constexpr (std::is_same_v<T, Vec<float, 2>>)
        return static_cast<FunctionsEnum>(22);
    else if constexpr (std::is_same_v<T, Vec<float, 3>>)
        return static_cast<FunctionsEnum>(23);
    else
        return static_cast<FunctionsEnum>(24);
}

// The get function reading an input of the type code; 0 for a code without one.
int getFunctionOf(unsigned int code)
{
    // This table is narrower than dispatchValueType: 0x100 gives 10, but 0x102 gives 0. Callers
    // must treat 0 as "no function" and not look it up.
    switch (code) {
    case 0x4:
        return 5;
    case 0x10:
        return 6;
    case 0x20:
        return 7;
    case 0x40:
        return 8;
    case 0x80:
        return 9;
    case 0x100:
        return 10;
    case 0x200:
        return 11;
    case 0x400:
        return 12;
    case 0x800:
        return 13;
    case 0x4000:
    case 0x8000:
        return 14;
    default:
        return 0;
    }
}

const QLMData::Desc::Functions& functions()
{
    return DataDescAccessor::instance()->getFunctions();
}

// Null means that the value is empty, is a function graph or is a constant of another type.
// Callers use that one answer to decide between reading the constant and falling back or replacing
// it.
template <class T>
ConstantClass<T>* heldAs(const ParamValue& value)
{
    return dynamic_cast<ConstantClass<T>*>(value.value());
}

// The function graph's root node, or null.
FuncNode* rootNodeOf(const FuncGraph& graph)
{
    // The root is stored as a uid and not as a pointer, so it has to be searched for among the
    // nodes. A graph without nodes, as makeEmptyFunction leaves it, ends in null.
    for (Data::BaseObject* item : graph.paramNodes) {
        auto* node = static_cast<FuncNode*>(item);
        if (node->uid.value() == graph.rootnode.value())
            return node;
    }
    return nullptr;
}

template <class T>
std::string textOf(const T& value)
{
    // A string is returned as it is. Other types borrow the text conversion of a temporary
    // attribute, which belongs to no tree and so is filled without history.
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else {
        ConstantClass<T> attribute;
        attribute.setValueWithoutHistory(value);
        return attribute.toString();
    }
}

} // namespace

// The typed operations, kept out of the header.
struct ModifierAccess
{
    // Held by reference, so an accessor must not outlive its modifier; it is built on the spot for
    // a single operation. Edits work through this const reference because the list and the element
    // are reached through pointer boxes.
    const ParameterModifier& m;

    // Null both when no element was ever attached and when the attached one has left the data
    // tree, so callers never write to a removed element.
    Parameter* liveParameter() const { return m.hasLiveParameter() ? m.m_parameter.get() : nullptr; }

    QString label() const
    {
        return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", m.m_desc->label.c_str());
    }

    // For unsigned int the stored default may be missing, an unsigned int or a one-component int
    // vector. Anything else throws bad_any_cast, which defaultFor catches.
    template <class T>
    T storedDefault() const
    {
        const boost::any& stored = m.m_desc->defaultValue;
        if constexpr (std::is_same_v<T, unsigned int>) {
            if (stored.empty())
                return 0;
            if (const auto* value = boost::any_cast<unsigned int>(&stored))
                return *value;
            // The single component is converted, not range checked: a stored -1 would be read as
            // 4294967295.
            if (const auto* value = boost::any_cast<Vec<int, 1>>(&stored))
                return static_cast<unsigned int>((*value)[0]);
            throw boost::bad_any_cast();
        } else {
            return QLMData::Desc::DescParameter::getDefaultValue<T>(false, *m.m_desc);
        }
    }

    // The description's default under a method. A stored default of a type that does not
    // fit the code is reported once per read and read as zero rather than thrown at the
    // caller.
    template <class T>
    T defaultFor(InheritanceMethod method) const
    {
        // Method 0 ignores the neutral flags. With NeutralOneDefault set, no other special flag
        // and a stored default of 5, method 0 gives 5, while methods 1 and 2 give 1. If both
        // neutral flags are set, zero wins because it is tested first.
        const bool useFlags = method != 0;
        const unsigned int flags = m.m_desc->flags;
        if constexpr (std::is_same_v<T, unsigned int>) {
            if (useFlags && (flags & QLMData::Desc::DescParameter::NeutralZeroDefault))
                return 0;
            if (useFlags && (flags & QLMData::Desc::DescParameter::NeutralOneDefault))
                return 1;
            // A drop-down parameter takes its default from the value list, and the stored default
            // is not consulted. The first entry with all bits of DefaultChoice set is used;
            // without such an entry the default is 0.
            if (flags & QLMData::Desc::DescParameter::DropDownList) {
                for (const auto& entry : m.m_desc->valueList)
                    if ((entry.flags & QLMData::Desc::ValueListEntry::DefaultChoice) ==
                        QLMData::Desc::ValueListEntry::DefaultChoice)
                        return static_cast<unsigned int>(entry.value);
                return 0;
            }
        }
        // Only a type mismatch is turned into a logged fallback; any other exception still reaches
        // the caller.
        try {
            if constexpr (std::is_same_v<T, unsigned int>)
                return storedDefault<T>();
            else
                return QLMData::Desc::DescParameter::getDefaultValue<T>(useFlags, *m.m_desc);
        } catch (const boost::bad_any_cast&) {
            s_parameterLog.error(QStringLiteral("Default value of '%1' does not fit its type")
                             .arg(QString::fromStdString(m.m_desc->identifier)));
            return T{};
        }
    }

    // Depends on the method in force, so the result can change when relativeTo changes even though
    // the description stays the same.
    template <class T>
    T currentDefault() const
    {
        return defaultFor<T>(m.getInheritanceMethod());
    }

    // A parameter holding a function graph or a constant of another type is answered with the
    // current default, just like a missing element. Callers that need a function's own constant
    // use getFunctionConstantValue.
    template <class T>
    T getConstantValue() const
    {
        const DataPointerBox<Parameter> parameter = m.getParameter();
        if (parameter && parameter->isInDataTree())
            if (const auto* constant = heldAs<T>(parameter->paramValue))
                return constant->value();
        return currentDefault<T>();
    }

    // Yields a value only if the graph's root is the constant function of T and has a datum
    // holding such a constant. A graph whose root computes something is not evaluated; the current
    // default is returned for it.
    template <class T>
    T getFunctionConstantValue() const
    {
        const Parameter* parameter = liveParameter();
        const auto* graph = parameter ? dynamic_cast<const FuncGraph*>(parameter->paramValue.value()) : nullptr;
        const FuncNode* node = graph ? rootNodeOf(*graph) : nullptr;
        if (node) {
            const auto function = functions().getFunctionByIdentifier(node->function.value());
            const auto constant = functions().getFunction(constantFunctionOf<T>());
            if (function && constant && function->typeId == constant->typeId && !node->funcDatas.empty()) {
                const auto* data = static_cast<const FuncData*>(*node->funcDatas.begin());
                if (const auto* held = dynamic_cast<const ConstantClass<T>*>(data->constantValue.value()))
                    return held->value();
                // An unsigned parameter's constant may also be held as a one-component int vector,
                // the same alternative that storedDefault accepts.
                if constexpr (std::is_same_v<T, unsigned int>)
                    if (const auto* held = dynamic_cast<const ConstantValueInt1*>(data->constantValue.value()))
                        return static_cast<unsigned int>(held->value()[0]);
            }
        }
        return currentDefault<T>();
    }

    // Steps inside a modification.
    template <class T>
    static void updateConstantParameter(ModificationContext& context, Parameter& parameter, const T& value,
                                        InheritanceMethod method, const SpotColor& spot)
    {
        // A constant of the wrong type cannot take the value, so a new one is put in its place
        // within the same modification. This has to happen before the comparison below, which
        // reads through the pointer.
        auto* constant = heldAs<T>(parameter.paramValue);
        if (!constant) {
            constant = new ConstantClass<T>;
            parameter.paramValue.setValue(context, constant);
        }
        const bool same = constant->value() == value && parameter.spotColorInfo.spotColorBookId.value() == spot.first &&
                          parameter.spotColorInfo.spotColorId.value() == spot.second;
        // An unchanged value and spot colour are not written again. If just the spot colour
        // differs, the value is written along with it; the modifier's bridges sit on the element,
        // paramValue and relativeTo, not on spotColorInfo itself.
        if (!same) {
            constant->setValue(context, value);
            if (parameter.spotColorInfo.spotColorBookId.value() != spot.first)
                parameter.spotColorInfo.spotColorBookId.setValue(context, spot.first);
            if (parameter.spotColorInfo.spotColorId.value() != spot.second)
                parameter.spotColorInfo.spotColorId.setValue(context, spot.second);
        }
        // Compared apart from the value, so a change of method alone is still stored when value
        // and spot colour stay equal.
        if (parameter.relativeTo.value() != method)
            parameter.relativeTo.setValue(context, method);
    }

    // Reached when no live element is attached. The list is still searched by name first, because
    // an element may be there without being attached, and a second one of the same name would be
    // hidden from getParameter's search, which stops at the first match.
    template <class T>
    void addConstantParameter(ModificationContext& context, const T& value, InheritanceMethod method,
                              const SpotColor& spot) const
    {
        for (Data::BaseObject* item : *m.m_parameters) {
            auto* parameter = static_cast<Parameter*>(item);
            if (parameter->name.value() == m.m_desc->identifier) {
                updateConstantParameter(context, *parameter, value, method, spot);
                return;
            }
        }
        Parameter* parameter = QLMData::makeParameter(QLMData::makeConstantValue(value), *m.m_desc);
        m.m_parameters->pushBack(context, parameter);
        parameter->relativeTo.setValue(context, method);
        parameter->spotColorInfo.spotColorBookId.setValue(context, spot.first);
        parameter->spotColorInfo.spotColorId.setValue(context, spot.second);
    }

    // Writes all four parts without comparing, since the graph and its nodes are given up as a
    // whole and there is no old constant to compare with.
    template <class T>
    static void replaceFunctionByConstant(ModificationContext& context, Parameter& parameter, const T& value,
                                          InheritanceMethod method, const SpotColor& spot)
    {
        parameter.paramValue.setValue(context, QLMData::makeConstantValue(value));
        parameter.relativeTo.setValue(context, method);
        parameter.spotColorInfo.spotColorBookId.setValue(context, spot.first);
        parameter.spotColorInfo.spotColorId.setValue(context, spot.second);
    }

    // Must run inside a modification. It picks the step by what the parameter holds now: no live
    // element adds one, a function graph is replaced, and a constant is updated in place.
    template <class T>
    void storeConstant(ModificationContext& context, const T& value, InheritanceMethod method,
                       const SpotColor& spot) const
    {
        Parameter* parameter = liveParameter();
        if (!parameter)
            addConstantParameter(context, value, method, spot);
        else if (dynamic_cast<FuncGraph*>(parameter->paramValue.value()))
            replaceFunctionByConstant(context, *parameter, value, method, spot);
        else
            updateConstantParameter(context, *parameter, value, method, spot);
    }

    // Keeps the method in force and stores the value even if it equals the default; the choice to
    // remove the element instead belongs to setConstantValue. Without a spot colour argument, (0,
    // "") is written and an earlier spot colour is cleared.
    template <class T>
    void setConstantParameterValue(const T& value, const SpotColor& spot = {}) const
    {
        const InheritanceMethod method = m.getInheritanceMethod();
        m.runCommand("Parameter '%1' changed",
                     [&](ModificationContext& context) { storeConstant(context, value, method, spot); });
    }

    template <class T>
    void setConstantParameterRelativeTo(const T& value, InheritanceMethod method) const
    {
        // The change captures the arguments by reference, so it has to be run before runCommand
        // returns and must not be kept for later.
        m.runCommand("Parameter '%1' constant",
                     [&](ModificationContext& context) { storeConstant(context, value, method, SpotColor()); });
    }

    template <class T>
    void setConstantValue(const T& value, const SpotColor& spot = {}) const
    {
        // Setting what is already there makes no command, so it leaves no empty step in the undo
        // history.
        if (getConstantValue<T>() == value && m.getSpotColorInfo() == spot)
            return;
        const InheritanceMethod method = m.getInheritanceMethod();
        // The element is removed only if value, method and spot colour all match the defaults.
        // With a default of 3 and the default method, replacing a stored 7 by 3 removes the
        // element, while replacing it by 5 stores 5. Under another method the 3 is stored too,
        // because removal would also lose that method.
        if (value == defaultFor<T>(method) && method == m.getDefaultInheritanceMethod() &&
            spot == m.getDefaultSpotColorInfo())
            m.removeParameterValue();
        else
            setConstantParameterValue(value, spot);
    }

    // Function graphs.
    static void makeEmptyFunction(ModificationContext& context, Parameter& parameter, InheritanceMethod method)
    {
        // An existing graph is emptied in place rather than replaced. The root is reset before the
        // nodes go, so it does not name a node that has been erased.
        if (auto* graph = dynamic_cast<FuncGraph*>(parameter.paramValue.value())) {
            graph->rootnode.setValue(context, graph->rootnode.defaultValue());
            graph->paramNodes.eraseRange(context, graph->paramNodes.begin(), graph->paramNodes.end());
        } else {
            parameter.paramValue.setValue(context, new FuncGraph);
        }
        parameter.relativeTo.setValue(context, method);
    }

    // Returns an element in the list, adding one if necessary, and so must be called inside the
    // modification. Callers follow it with makeEmptyFunction, which ensures that the value is an
    // empty graph.
    Parameter& targetForFunction(ModificationContext& context) const
    {
        if (Parameter* parameter = liveParameter())
            return *parameter;
        return *QLMData::addDynamicParameter(context, m.m_parameters, *m.m_desc);
    }

    // A graph of one node of the function, made the root; its one datum is named after the
    // function and holds constant.
    static void fillSingleNode(ModificationContext& context, Parameter& parameter,
                               const std::shared_ptr<QLMData::Desc::Function>& function, Data::BaseObject* constant)
    {
        // The unchecked cast relies on makeEmptyFunction having run just before in the same
        // modification.
        auto* graph = static_cast<FuncGraph*>(parameter.paramValue.value());
        FuncNode* node = QLMData::addFunctionNode(context, DataPointerBox<FuncGraph>(graph), function);
        auto* data = new FuncData;
        // getFunctionInputInfo compares this name with the node's function identifier to recognise
        // the graph, so the two must stay equal. The datum is filled without history because it is
        // not in the tree yet; the pushBack below records it.
        data->name.setValueWithoutHistory(function->identifier);
        data->constantValue.setValueWithoutHistory(constant);
        node->funcDatas.pushBack(context, data);
        graph->rootnode.setValue(context, node->uid.value());
    }

    // The method is read before the edit and written back by makeEmptyFunction. A float parameter
    // holding 0.5 becomes a graph with one node of function 21 whose datum holds 0.5. If the
    // function is not found, the graph stays empty.
    template <class T>
    void switchFromConstantValueToFuncGraph(const T& value) const
    {
        const InheritanceMethod method = m.getInheritanceMethod();
        m.runCommand("Parameter '%1' changed", [&](ModificationContext& context) {
            Parameter& parameter = targetForFunction(context);
            makeEmptyFunction(context, parameter, method);
            if (const auto function = functions().getFunction(constantFunctionOf<T>()))
                fillSingleNode(context, parameter, function, QLMData::makeConstantValue(value));
        });
    }
};

ParameterModifier::ParameterModifier(const DataPointerBox<ParameterList>& parameters, const QLMData::Desc::DescParameter* desc,
                                     bool defaultInheritanceFlag, const QString& mergeKey)
    : m_mergeKey(mergeKey)
    , m_parameters(parameters)
    , m_desc(desc)
    , m_defaultInheritanceFlag(defaultInheritanceFlag)
{
    // The box is cleared before the notification, so that handlers reading the value no longer
    // find the deleted element attached.
    m_parameterListener.connect([this](const Data::DataMessage&) {
        m_parameter = DataPointerBox<Parameter>();
        notifyValueChanged();
    });
    m_relativeToListener.connect([this](const Data::DataMessage&) { notifyValueChanged(); });
    m_valueListener.connect([this](const Data::DataMessage&) { notifyValueChanged(); });
    // Without a listener the modifier still works, since getParameter then searches the list on
    // each call, but it attaches no element and so reports no changes. An element found here
    // triggers a notification that nobody can receive yet, as handlers are set after construction.
    if (ParametersListener* listener = ParametersListener::sGetListener(m_parameters)) {
        listener->addWatcher(this);
        if (const DataPointerBox<Parameter> found = listener->findParameter(m_desc->identifier))
            attachParameter(found);
    }
}

// The list's listener was given this object as a watcher and must let go of it here; otherwise a
// later addition to the list would call a destroyed modifier.
ParameterModifier::~ParameterModifier()
{
    // The list's listener goes with the list, whose box is then empty.
    if (m_parameters)
        if (auto* listener = dynamic_cast<ParametersListener*>(
                m_parameters->listenerOfKind(Data::listenerKey<ParametersListener>())))
            listener->removeWatcher(this);
    detachListeners();
}

// Watchers hear of elements with other names too, hence the filter. A later element with the same
// name takes the place of the attached one.
void ParameterModifier::onParameterAdded(const DataPointerBox<Parameter>& parameter, const std::string& name)
{
    if (name == m_desc->identifier)
        attachParameter(parameter);
}

namespace {

void addOnce(Data::BaseObject& object, Data::ListenerBase* listener)
{
    if (!object.hasListener(listener))
        object.addListener(listener);
}

} // namespace

// An element that left the tree and came back through undo is the same object, still
// carrying the bridges: they are attached once.
void ParameterModifier::attachParameter(const DataPointerBox<Parameter>& parameter)
{
    // Detaching works on m_parameter, so it must come before the box is overwritten; otherwise the
    // bridges would stay on the old element and go on reporting its changes.
    if (m_parameter && m_parameter.get() != parameter.get())
        detachListeners();
    m_parameter = parameter;
    addOnce(*m_parameter, &m_parameterListener);
    addOnce(m_parameter->paramValue, &m_valueListener);
    addOnce(m_parameter->relativeTo, &m_relativeToListener);
    notifyValueChanged();
}

// The handler is tested first because calling an empty std::function throws.
void ParameterModifier::notifyValueChanged()
{
    if (m_changeHandler)
        m_changeHandler();
    valueChanged();
}

// Leaves m_parameter set, so the caller has to overwrite it or be about to go away.
void ParameterModifier::detachListeners()
{
    if (!m_parameter)
        return;
    m_parameter->removeListener(&m_parameterListener);
    m_parameter->paramValue.removeListener(&m_valueListener);
    m_parameter->relativeTo.removeListener(&m_relativeToListener);
}

// The box alone is not enough: an element taken out of the list can live on for undo, and then it
// no longer counts as the parameter's value.
bool ParameterModifier::hasLiveParameter() const
{
    return m_parameter && m_parameter->isInDataTree();
}

void ParameterModifier::runCommand(const char* text, const std::function<void(ModificationContext&)>& change) const
{
    if (!m_parameters)
        return; // a list that is gone takes no edit
    const QString label = ModifierAccess{*this}.label();
    // The label comes translated from its own context and is put into the translated command text,
    // so a label Width gives "Parameter 'Width' changed". The texts passed in must keep their %1.
    const QString command = QCoreApplication::translate("ParameterModifier", text).arg(label, 0, QLatin1Char(' '));
    runUndoableEdit(command, change, m_mergeKey);
}

DataPointerBox<Parameter> ParameterModifier::getParameter() const
{
    if (hasLiveParameter())
        return m_parameter;
    // A list outside the data tree counts as having no parameter, even if it contains an element
    // with the name.
    if (!m_parameters || !m_parameters->isInDataTree())
        return {};
    for (Data::BaseObject* item : *m_parameters) {
        auto* parameter = static_cast<Parameter*>(item);
        if (parameter->name.value() == m_desc->identifier)
            return DataPointerBox<Parameter>(parameter);
    }
    return {};
}

DataPointerBox<ParamValue> ParameterModifier::getParamValue() const
{
    const DataPointerBox<Parameter> parameter = getParameter();
    return parameter ? DataPointerBox<ParamValue>(&parameter->paramValue) : DataPointerBox<ParamValue>();
}

// Only a parameter with the InputNodeParameter flag inherits by default, with method 2 or 1
// depending on the flag given at construction. All others start as absolute, 0.
InheritanceMethod ParameterModifier::getDefaultInheritanceMethod() const
{
    if (!(m_desc->flags & QLMData::Desc::DescParameter::InputNodeParameter))
        return 0;
    return m_defaultInheritanceFlag ? 2 : 1;
}

InheritanceMethod ParameterModifier::getInheritanceMethod() const
{
    const DataPointerBox<Parameter> parameter = getParameter();
    // The all-bits-set value marks relativeTo as not chosen. A stored 0 is a real choice and is
    // returned even where the default method is 1 or 2.
    if (parameter && parameter->relativeTo.value() != static_cast<unsigned int>(-1))
        return parameter->relativeTo.value();
    return getDefaultInheritanceMethod();
}

bool ParameterModifier::isFunction() const
{
    return hasLiveParameter() && dynamic_cast<FuncGraph*>(m_parameter->paramValue.value());
}

boost::any ParameterModifier::getValue() const
{
    boost::any result;
    dispatchValueType(m_desc->type, [&](auto tag) {
        using T = decltype(tag);
        const T value = ModifierAccess{*this}.getConstantValue<T>();
        if constexpr (IsColourCapable<T>::value) {
            const SpotColor spot = getSpotColorInfo();
            // With book id 0 the any holds the bare vector, otherwise a Data::Color of it. Code
            // that unpacks the result must try both, as switchToConstantValue does.
            if (spot.first != 0) {
                result = Data::Color<T>{value, spot.first, spot.second};
                return;
            }
        }
        result = value;
    });
    return result;
}

QString ParameterModifier::getValueText() const
{
    if (const DataPointerBox<Parameter> parameter = getParameter()) {
        // A function has no single text, so the result is empty. A constant gives the text of its
        // own stored type, without going through the description's type code.
        if (dynamic_cast<FuncGraph*>(parameter->paramValue.value()))
            return {};
        if (auto* constant = dynamic_cast<Data::AttributeBase*>(parameter->paramValue.value()))
            return QString::fromStdString(constant->toString());
    }
    // Reached without a usable element value. A type code outside the table leaves the text empty.
    QString text;
    dispatchValueType(m_desc->type, [&](auto tag) {
        using T = decltype(tag);
        text = QString::fromStdString(textOf(ModifierAccess{*this}.currentDefault<T>()));
    });
    return text;
}

bool ParameterModifier::isDefaultValue() const
{
    if (!hasLiveParameter())
        return true;
    bool isDefault = true;
    dispatchValueType(m_desc->type, [&](auto tag) {
        using T = decltype(tag);
        const ModifierAccess access{*this};
        isDefault = access.getConstantValue<T>() == access.currentDefault<T>();
    });
    return isDefault;
}

SpotColor ParameterModifier::getSpotColorInfo() const
{
    if (hasLiveParameter())
        return {m_parameter->spotColorInfo.spotColorBookId.value(), m_parameter->spotColorInfo.spotColorId.value()};
    return getDefaultSpotColorInfo();
}

SpotColor ParameterModifier::getDefaultSpotColorInfo() const
{
    // The pointer form of any_cast gives null instead of throwing, so a default that is no colour,
    // or is missing, falls through to (0, "").
    const boost::any& stored = m_desc->defaultValue;
    if (const auto* colour = boost::any_cast<Data::Color<Vec<float, 3>>>(&stored))
        return {colour->spotColorBookId, colour->spotColorId};
    if (const auto* colour = boost::any_cast<Data::Color<Vec<float, 4>>>(&stored))
        return {colour->spotColorBookId, colour->spotColorId};
    return {};
}

// Recognises the shape that fillSingleNode builds: one datum on the root, named after the function
// and holding a string. The info is written only on success, so a caller's struct is untouched
// when the result is false.
bool ParameterModifier::getFunctionInputInfo(QLMData::Desc::InputInfo& info) const
{
    if (!isFunction())
        return false;
    const FuncNode* node = rootNodeOf(*static_cast<FuncGraph*>(m_parameter->paramValue.value()));
    if (!node || node->funcDatas.size() != 1)
        return false;
    const auto* data = static_cast<const FuncData*>(*node->funcDatas.begin());
    const auto* text = dynamic_cast<const ConstantValueString*>(data->constantValue.value());
    if (data->name.value() != node->function.value() || !text)
        return false;
    info.identifier = text->value();
    // The type is the description's, not one read from the node: on a parameter of type 0x102, an
    // input given as 0x100 is reported back as 0x102.
    info.type = m_desc->type;
    return true;
}

// The any must hold exactly the type of the description's code, as any_cast does not convert: for
// code 0x10 a value 5u is taken, while an int 5 is logged and changes nothing. The result is true
// in both cases, so it does not tell whether a value was stored.
bool ParameterModifier::switchToConstantValue(const boost::any& value)
{
    dispatchValueType(m_desc->type, [&](auto tag) {
        using T = decltype(tag);
        const ModifierAccess access{*this};
        if constexpr (IsColourCapable<T>::value) {
            // The colour form is tried first to keep its spot colour. A bare vector is stored with
            // (0, "") and so clears any spot colour set before.
            if (const auto* colour = boost::any_cast<Data::Color<T>>(&value))
                access.setConstantValue<T>(colour->value, {colour->spotColorBookId, colour->spotColorId});
            else if (const auto* vector = boost::any_cast<T>(&value))
                access.setConstantValue<T>(*vector);
            else
                s_parameterLog.error(QStringLiteral("Bad any_cast to vector type in switchToConstantValue"));
        } else {
            if (const auto* held = boost::any_cast<T>(&value))
                access.setConstantValue<T>(*held);
            else
                s_parameterLog.error(QStringLiteral("Bad any_cast in switchToConstantValue"));
        }
    });
    return true;
}

bool ParameterModifier::switchToConstantValue(const ValueVariant& value)
{
    return switchToConstantValue(variantToAny(value));
}

bool ParameterModifier::switchToFuncGraph()
{
    dispatchValueType(m_desc->type, [&](auto tag) {
        using T = decltype(tag);
        const ModifierAccess access{*this};
        // The start value is read before the edit, because the graph it may come from is emptied
        // in it. Calling this on a function therefore rebuilds the graph as a single constant
        // node.
        const T start = isFunction() ? access.getFunctionConstantValue<T>() : access.getConstantValue<T>();
        access.switchFromConstantValueToFuncGraph(start);
    });
    return true;
}

bool ParameterModifier::switchFromFuncGraphToConstantValue()
{
    if (!isFunction())
        return false;
    dispatchValueType(m_desc->type, [&](auto tag) {
        using T = decltype(tag);
        const ModifierAccess access{*this};
        // If the graph's root is no matching constant, the current default is what gets stored. It
        // becomes an element of its own even then, since this path skips the default check of
        // setConstantValue.
        access.setConstantParameterValue<T>(access.getFunctionConstantValue<T>());
    });
    return true;
}

bool ParameterModifier::setRelativeTo(InheritanceMethod method)
{
    // Asking for the method already in force makes no command and returns false, as does a list
    // that is gone or outside the tree.
    if (!m_parameters || !m_parameters->isInDataTree() || method == getInheritanceMethod())
        return false;
    // A function keeps its graph and changes just relativeTo. A constant does not keep its value,
    // because the branches below either remove it or replace it by a default.
    if (isFunction()) {
        runCommand("Set Parameter '%1' dynamic",
                   [&](ModificationContext& context) { m_parameter->relativeTo.setValue(context, method); });
    } else if (method == getDefaultInheritanceMethod() && hasLiveParameter()) {
        removeParameterValue();
    } else {
        dispatchValueType(m_desc->type, [&](auto tag) {
            using T = decltype(tag);
            const ModifierAccess access{*this};
            // The value written is the default under the new method. With NeutralOneDefault as the
            // only special flag on an unsigned parameter and a stored default of 5, going from
            // method 0 to 1 writes 1, whatever constant was there before.
            access.setConstantParameterRelativeTo<T>(access.defaultFor<T>(method), method);
        });
    }
    return true;
}

bool ParameterModifier::resetToDefault()
{
    if (!getParameter())
        return false;
    removeParameterValue();
    return true;
}

// Searches by name, so an element that is in the list but not attached is removed too. The loop
// ends right after the erase, because the iterator must not be advanced afterwards.
void ParameterModifier::removeParameterValue() const
{
    runCommand("Parameter '%1' changed", [this](ModificationContext& context) {
        for (auto it = m_parameters->begin(); it != m_parameters->end(); ++it) {
            if (static_cast<Parameter*>(*it)->name.value() == m_desc->identifier) {
                m_parameters->eraseAt(context, it);
                return;
            }
        }
    });
}

void ParameterModifier::setEmptyFunction()
{
    // Read before the edit, so that the method in force is carried over to the emptied graph or to
    // the newly added element.
    const InheritanceMethod method = getInheritanceMethod();
    runCommand("Parameter '%1' changed", [&](ModificationContext& context) {
        if (Parameter* parameter = ModifierAccess{*this}.liveParameter()) {
            ModifierAccess::makeEmptyFunction(context, *parameter, method);
        } else {
            Parameter* added = QLMData::addDynamicParameter(context, m_parameters, *m_desc);
            added->relativeTo.setValue(context, method);
        }
    });
}

bool ParameterModifier::setFunctionFromInput(const QLMData::Desc::InputInfo& input)
{
    const InheritanceMethod method = getInheritanceMethod();
    const int kind = getFunctionOf(input.type);
    // Kind 0 must not reach the lookup, so it becomes a null function. An input of type 0x400
    // gives kind 12, and the graph's single datum then holds the input's identifier as a string.
    const auto function =
        kind ? functions().getFunction(static_cast<QLMData::Desc::FunctionsEnum>(kind)) : nullptr;
    runCommand("Parameter '%1' changed", [&](ModificationContext& context) {
        Parameter& parameter = ModifierAccess{*this}.targetForFunction(context);
        // Runs even when no reading function exists, so the previous constant or graph is given up
        // in either case.
        ModifierAccess::makeEmptyFunction(context, parameter, method);
        // An input type without a reading function leaves the graph empty.
        if (function)
            ModifierAccess::fillSingleNode(context, parameter, function,
                                           QLMData::makeConstantValue(input.identifier));
    });
    return true;
}

} // namespace Zelk::QLMDataControl
