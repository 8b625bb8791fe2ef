#pragma once
// The controller of one operand of a module node or annotation: signals, name and flag edits.

#include "data/listener/Listener.h"
#include "package/mdl/MDLOperand.h"

#include <QObject>

#include <string>
#include <vector>

namespace Dyx::ModuleDataControl {

// Controller of one operand of a module node or annotation: turns changes of the operand
// into Qt signals, reads its name, flags and structure, and edits the name and the two
// flags as undoable commands.
class ModuleOperandBaseController : public QObject
{
    Q_OBJECT

public:
    using OperandBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLOperandBase>;

    // The operand must be alive.
    explicit ModuleOperandBaseController(const OperandBox& operand);
    ~ModuleOperandBaseController() override;

    const OperandBox& getOperand() const { return operand; }
    const std::string& getName() const;
    bool getAcceptConnection() const;
    bool getIsDefaultValue() const;

    // Members of a struct operand or items of an array operand; none for a value operand.
    std::int64_t getChildOperandCount() const;
    OperandBox getChildOperand(std::int64_t position) const;
    std::vector<OperandBox> getChildOperands() const;
    // The struct or array operand that holds this one; empty for a node's own operand.
    OperandBox getParentOperand() const;

    // "Set Accept Connection" / "Reset Accept Connection"; turning it off also removes the
    // links into the node's input of the operand's name, in the same command group.
    void setAcceptConnection(bool accept);
    // "Set Is Default Value" / "Reset Is Default Value".
    void setIsDefaultValue(bool isDefault);
    // "Set Constant Node Name", recorded even when the name does not change.
    void setName(const std::string& name);

signals:
    void signalValueChanged();
    void signalNameChanged();
    void signalTypeChanged();
    void signalAcceptConnectionChanged();
    void signalIsDefaultValueChanged(bool isDefaultValue);

private:
    using Bridge = Zelk::Data::ListenerBridge<5, 3>;

    MDLData::Content::MDLOperandList* childList() const;
    void setFlag(Zelk::Data::Attribute<bool>& flag, bool value, const QString& text, bool removeLinks);

    OperandBox operand;
    Bridge valueBridge;
    Bridge nameBridge;
    Bridge typeBridge;
    Bridge acceptConnectionBridge;
    Bridge isDefaultValueBridge;
};

} // namespace Dyx::ModuleDataControl
