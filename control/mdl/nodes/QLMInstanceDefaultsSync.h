#pragma once
// Brings a QLM-graph instance's default parameters up to the graph's current input defaults.

#include <QString>

namespace Zelk::Data {
class BaseObject;
class ModificationContext;
} // namespace Zelk::Data

namespace Zelk::QLMDataControl {
class CompGraphController;
}

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationQLMInstance;
struct MDLParameter;
} // namespace Dyx::MDLData::Content

namespace Dyx::MDLDataControl {

// Name of the undoable command that brings a QLM-graph instance's default parameters up to
// the graph's current input defaults.
QString qlmInstanceDefaultsSyncText();

// Gives the parameter a value of the QLM constant's kind and components (bool, int and
// float vectors, strings; an unsigned 32-bit constant becomes one int), nothing recorded when
// it already holds that value; false, with the parameter untouched, for a null constant or
// a kind without MDL counterpart (a lone float).
[[nodiscard]] bool setParameterValueFromConstant(Zelk::Data::ModificationContext& context,
                                                 MDLData::Content::MDLParameter& parameter,
                                                 const Zelk::Data::BaseObject* constant);

// Whether the parameter holds the QLM constant's value (also for a null constant or a kind
// without MDL counterpart, which nothing compares).
bool holdsConstantValue(const MDLData::Content::MDLParameter& parameter, const Zelk::Data::BaseObject* constant);

// Whether a synchronisation would change a parameter; the controller records no command
// otherwise.
bool hasStaleQLMInstanceDefaults(MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                                 const Zelk::QLMDataControl::CompGraphController& graph);

// Inside the context: every QLM parameter still marked default takes the default of the
// graph's tweak input of its name; parameters without such an input keep their value, and
// they all stay marked default. Always true.
bool synchronizeQLMInstanceDefaults(Zelk::Data::ModificationContext& context,
                                    MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                                    const Zelk::QLMDataControl::CompGraphController& graph);

} // namespace Dyx::MDLDataControl
