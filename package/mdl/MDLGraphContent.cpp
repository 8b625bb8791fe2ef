// Element records, constructors and member walks of MDL graphs, their nodes, node
// implementations and published inputs and outputs.

#include "package/mdl/MDLGraph.h"

namespace Dyx::MDLData::Content {

// Each list names the struct's members in the order the header declares them. A member added to a
// struct has to be added to its list as well, or the member walk does not reach it.
QLM_DEFINE_CONTENT_STRUCT(MDLGraphNodeImplementationConstant, "mdl_node_implementation_constant", false, operands,
                          isExposed, typeModifier, annotations)
QLM_DEFINE_CONTENT_STRUCT(MDLGraphNodeImplementationMDLInstance, "mdl_node_implementation_mdl_instance", false, path,
                          operands, outputBridgings)
QLM_DEFINE_CONTENT_STRUCT(MDLGraphNodeImplementationSelector, "mdl_node_implementation_selector", false, structType,
                          name, type)
QLM_DEFINE_CONTENT_STRUCT(MDLGraphNodeImplementationQLMInstance, "mdl_node_implementation_qlm_instance", false, path,
                          parameters, qlmCommonParameters, qlmParameters, outputBridgings, inputBridgings)
QLM_DEFINE_CONTENT_STRUCT(MDLGraphNodeImplementationMDLGraphInstance, "mdl_node_implementation_mdl_graph_instance",
                          false, path, operands, outputBridgings)

// A dot has no members: an empty element.
QLM_DEFINE_CONTENT_META(MDLGraphNodeImplementationPassthrough, "mdl_node_implementation_passthrough", false)
MDLGraphNodeImplementationPassthrough::MDLGraphNodeImplementationPassthrough() = default;
// With no members there is nothing to hand to the visitor, so it is never called. The constructor
// and this walk are written out because the record above takes no member list.
bool MDLGraphNodeImplementationPassthrough::forEachChild(const ChildVisitor&) const
{
    return false;
}

// MDLGraphNode lists just implementation, the one member it declares itself; those inherited from
// Node are left to visitNodeMembers.
QLM_DEFINE_CONTENT_META(MDLGraphNodeImplementation, "mdl_node_implementation", false)
QLM_DEFINE_CONTENT_STRUCT_WALK(MDLGraphNode, "mdl_node", false, visitNodeMembers, implementation)
QLM_DEFINE_CONTENT_META(MDLGraphNodeList, "mdl_material_nodes", false)

QLM_DEFINE_CONTENT_STRUCT(CustomMDLGraphImplementation, "custom_mdl_graph_implementation", true, graphDefinitionId)
QLM_DEFINE_CONTENT_STRUCT(MtlxGraphImplementation, "mtlx_graph_implementation", true, graphDefinitionId)
QLM_DEFINE_CONTENT_META(MDLGraphImplementation, "mdl_graph_implementation", true)

QLM_DEFINE_CONTENT_STRUCT(MDLInput, "mdl_input", false, nodeUid, identifier, annotations)
QLM_DEFINE_CONTENT_STRUCT(MDLOutput, "mdl_output", false, nodeUid, identifier, annotations)
QLM_DEFINE_CONTENT_META(MDLInputs, "inputs", true)
QLM_DEFINE_CONTENT_META(MDLOutputs, "outputs", true)

QLM_DEFINE_CONTENT_STRUCT(MDLGraph, "mdl_graph", false, identifier, uid, attributes, annotations, nodes, guiObjects,
                          tree, inputs, outputs, implementation)

int typeModifierOf(unsigned int stored)
{
    // The stored number is a choice, not a bit mask: 0 gives 2, 1 gives 4, and 2 or 7 gives 0.
    // Unknown values are therefore accepted as no modifier, and a stored 7 would be written back
    // as 2.
    switch (stored) {
    case 0:
        return UniformTypeModifier;
    case 1:
        return VaryingTypeModifier;
    default:
        return NoTypeModifier;
    }
}

unsigned int storedTypeModifier(int modifier)
{
    // Tests bits, so other bits in the modifier do no harm. Uniform is tested first and wins when
    // both are set: 6 is stored as 0.
    if (modifier & UniformTypeModifier)
        return 0;
    if (modifier & VaryingTypeModifier)
        return 1;
    // No modifier must not be stored as 0, which reads back as uniform; 2 falls into the default
    // case of typeModifierOf and comes back as none.
    return 2;
}

} // namespace Dyx::MDLData::Content
