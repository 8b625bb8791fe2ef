#pragma once
// The controller of one described parameter of a node, graph or instance, with its modifier.

#include "control/qlm/controllers/parameters/ParameterModifier.h"

#include <boost/signals2/signal.hpp>

#include <memory>

namespace Zelk::QLMDataControl {

class FuncGraphController;

// The controller of one described parameter of a node, graph or graph instance: its
// description, the kind of the description set it comes from (0 common, 1 main, other
// kinds further sets) and the modifier that reads and edits the value.
class ParameterController
{
public:
    using ParameterList = ParameterModifier::ParameterList;

    ParameterController(const QLMData::Desc::DescParameter* desc, bool defaultInheritanceFlag, int kind,
                        const Data::DataPointerBox<ParameterList>& parameters);
    virtual ~ParameterController();

    // Once per change the modifier observes.
    LazySignal<void()> valueChanged;
    // Runs before valueChanged's slots (the parameters controller's own follow-up).
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    const QLMData::Desc::DescParameter* getDesc() const { return m_desc; }
    const QLMData::Desc::DescParameter* getParameterDesc() const { return m_desc; }
    int getKind() const { return m_kind; }
    unsigned int getType() const { return m_desc->type; }
    Data::DataPointerBox<QLMData::Content::Parameter> getParameter() const { return m_modifier->getParameter(); }
    boost::any getValue() const { return m_modifier->getValue(); }
    QString getValueText() const { return m_modifier->getValueText(); }
    InheritanceMethod getInheritanceMethod() const { return m_modifier->getInheritanceMethod(); }
    bool isFunction() const { return m_modifier->isFunction(); }
    bool isConstant() const { return !isFunction(); }
    bool isDefaultValue() const { return m_modifier->isDefaultValue(); }
    bool getFunctionInputInfo(QLMData::Desc::InputInfo& info) const { return m_modifier->getFunctionInputInfo(info); }
    // The controller of the parameter's function graph (built on first use); null for a
    // constant or a parameter without element.
    FuncGraphController* getFuncGraphController() const;
    bool hasDescFlag0x200() const { return (m_desc->flags & 0x200) != 0; }

    bool setRelativeTo(InheritanceMethod method) { return m_modifier->setRelativeTo(method); }
    bool switchToConstantValue(const boost::any& value) { return m_modifier->switchToConstantValue(value); }
    bool switchToConstantValue(const ValueVariant& value) { return m_modifier->switchToConstantValue(value); }
    bool switchToFuncGraph() { return m_modifier->switchToFuncGraph(); }
    [[nodiscard]] bool switchFromFuncGraphToConstantValue() { return m_modifier->switchFromFuncGraphToConstantValue(); }
    void setEmptyFunction() { m_modifier->setEmptyFunction(); }
    bool setFunctionFromInput(const QLMData::Desc::InputInfo& input) { return m_modifier->setFunctionFromInput(input); }
    bool resetToDefault() { return m_modifier->resetToDefault(); }
    void setMergeKey(const QString& key) { m_modifier->setMergeKey(key); }

    // The controller whose parameter is this element, through the parameters controller
    // of its list's owner; null when there is none.
    static ParameterController* sGetParameterController(const Data::DataPointerBox<QLMData::Content::Parameter>& parameter);

private:
    std::unique_ptr<ParameterModifier> m_modifier;
    std::function<void()> m_changeHandler;
    int m_kind;
    const QLMData::Desc::DescParameter* m_desc;
};

// The function kinds 5 to 14, which read a graph or function input.
bool isGetFunction(int functionKind);

} // namespace Zelk::QLMDataControl
