#pragma once
// MDL graphs of a package: their nodes, the nodes' implementations and the graph's implementation.

#include "data/container/ItemPositions.h"
#include "package/mdl/MDLOperand.h"
#include "package/mdl/MDLParameter.h"

#include "package/content/Attributes.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentObjectBase.h"
#include "package/content/GuiObject.h"
#include "package/content/graphs/Node.h"
#include "package/content/Tree.h"

namespace Dyx::MDLData::Content {

// A node holding one value; exposed, it is an input of the graph.
struct MDLGraphNodeImplementationConstant : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLGraphNodeImplementationConstant)
    using IsExposedMeta_ = MetaTag<"is_exposed", true>;
    using TypeModifierMeta_ = MetaTag<"type_modifier", true>;

    // One operand, named after the constant (and the graph parameter it publishes).
    MDLOperandList operands;
    BoolMember<IsExposedMeta_> isExposed;
    // Stored form of the output's type modifier: 0 uniform, 1 varying, anything else none
    // (see storedTypeModifier and typeModifierOf).
    UnsignedMember<TypeModifierMeta_> typeModifier;
    // Annotations of the published parameter.
    MDLAnnotationList annotations;
};

// An instance of an MDL function or material definition.
struct MDLGraphNodeImplementationMDLInstance : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLGraphNodeImplementationMDLInstance)
    using PathMeta_ = MetaTag<"mdl_path">;

    // Qualified name of the definition with its signature.
    StringMember<PathMeta_> path;
    // Arguments, named after the definition's parameters, in parameter order.
    MDLOperandList operands;
    Zelk::QLMData::Content::OutputBridgings outputBridgings;
};

// Selects one member of a struct value.
struct MDLGraphNodeImplementationSelector : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLGraphNodeImplementationSelector)
    using StructTypeMeta = MetaTag<"struct_type">;
    using NameMeta = MetaTag<"name">;
    using TypeMeta = MetaTag<"type">;

    StringMember<StructTypeMeta> structType;
    StringMember<NameMeta> name;
    StringMember<TypeMeta> type;
};

// An instance of a QLM graph whose rendered outputs become textures of the material.
struct MDLGraphNodeImplementationQLMInstance : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLGraphNodeImplementationQLMInstance)
    using PathMeta_ = MetaTag<"path">;
    using ParametersMeta_ = MetaTag<"parameters">;
    using QLMCommonParametersMeta_ = MetaTag<"qlm_common_parameters">;
    using QLMParametersMeta_ = MetaTag<"qlm_parameters">;
    using InputBridgingsMeta_ = MetaTag<"input_bridgings">;

    // Package URL of the referenced QLM graph.
    StringMember<PathMeta_> path;
    MetaBinder<ParameterList, ParametersMeta_> parameters;
    MetaBinder<ParameterList, QLMCommonParametersMeta_> qlmCommonParameters;
    MetaBinder<ParameterList, QLMParametersMeta_> qlmParameters;
    // One per output of the referenced graph, in output order.
    Zelk::QLMData::Content::OutputBridgings outputBridgings;
    // One per connectable input of the referenced graph, in input order.
    MetaBinder<InputBridgingList, InputBridgingsMeta_> inputBridgings;
};

// An instance of another MDL graph.
struct MDLGraphNodeImplementationMDLGraphInstance : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLGraphNodeImplementationMDLGraphInstance)
    using PathMeta = MetaTag<"path">;

    // Package URL of the referenced MDL graph.
    StringMember<PathMeta> path;
    // One per input of the referenced graph.
    MDLOperandList operands;
    Zelk::QLMData::Content::OutputBridgings outputBridgings;
};

// A dot: forwards its single input.
struct MDLGraphNodeImplementationPassthrough : ContainerStruct
{
    QLM_CONTENT_STRUCT(MDLGraphNodeImplementationPassthrough)
};

// What a node is.
struct MDLGraphNodeImplementation
    : ContainerUnion<MDLGraphNodeImplementationConstant, MDLGraphNodeImplementationMDLInstance,
                     MDLGraphNodeImplementationSelector, MDLGraphNodeImplementationQLMInstance,
                     MDLGraphNodeImplementationMDLGraphInstance, MDLGraphNodeImplementationPassthrough>
{
    QLM_CONTENT_META
};

// One node; links into its inputs are the inherited connections.
struct MDLGraphNode : Zelk::QLMData::Content::Node
{
    QLM_CONTENT_STRUCT(MDLGraphNode)

    MDLGraphNodeImplementation implementation;
};

struct MDLGraphNodeList : ContainerList<MDLGraphNode>
{
    QLM_CONTENT_META
    // Every change inside a node of a large graph asks for the node's position.
    std::int64_t indexOf(const Zelk::Data::BaseObject* child) const override { return positions.find(*this, child); }

protected:
    void changed() override { positions.invalidate(); }

private:
    Zelk::Data::ItemPositions positions;
};

// The graph definition a graph follows; nothing here reads it, it is kept as written.
struct MDLGraphImplementationBase : ContainerStruct
{
    using GraphDefinitionIdMeta = MetaTag<"graph_definition_id">;

    StringMember<GraphDefinitionIdMeta> graphDefinitionId;
};

// An MDL material graph.
struct CustomMDLGraphImplementation : MDLGraphImplementationBase
{
    QLM_CONTENT_STRUCT(CustomMDLGraphImplementation)
};

// A MaterialX graph: stored and written back, never given an MDL graph controller.
struct MtlxGraphImplementation : MDLGraphImplementationBase
{
    QLM_CONTENT_STRUCT(MtlxGraphImplementation)
};

struct MDLGraphImplementation : ContainerUnion<CustomMDLGraphImplementation, MtlxGraphImplementation>
{
    QLM_CONTENT_META
};

// A published input or output of a graph, standing for the node with uid nodeUid.
struct MDLIO : ContainerStruct
{
    using NodeUidMeta = MetaTag<"nodeuid">;
    using IdentifierMeta = MetaTag<"identifier", true>;

    UidMember<NodeUidMeta> nodeUid;
    StringMember<IdentifierMeta> identifier;
    MDLAnnotationList annotations;
};

// An exposed constant.
struct MDLInput : MDLIO
{
    QLM_CONTENT_STRUCT(MDLInput)
};

// The root node.
struct MDLOutput : MDLIO
{
    QLM_CONTENT_STRUCT(MDLOutput)
};

struct MDLInputs : ContainerList<MDLInput>
{
    QLM_CONTENT_META
};

struct MDLOutputs : ContainerList<MDLOutput>
{
    QLM_CONTENT_META
};

// A graph of MDL nodes: an element of a package or folder next to compositing graphs.
struct MDLGraph : Zelk::QLMData::Content::ContentObjectBase
{
    QLM_CONTENT_STRUCT(MDLGraph)
    using AttributesMeta = MetaTag<"attributes", true>;
    using NodesMeta = MetaTag<"nodes">;
    using GUIObjectsMeta = MetaTag<"gui_objects", true>;
    using TreeMeta = MetaTag<"tree", true>;

    MetaBinder<Zelk::QLMData::Content::Attributes, AttributesMeta> attributes;
    // Annotations of the material the graph defines.
    MDLAnnotationList annotations;
    MetaBinder<MDLGraphNodeList, NodesMeta> nodes;
    MetaBinder<Zelk::QLMData::Content::GUIObjectList, GUIObjectsMeta> guiObjects;
    MetaBinder<Zelk::QLMData::Content::Tree, TreeMeta> tree;
    MDLInputs inputs;
    MDLOutputs outputs;
    MDLGraphImplementation implementation;
};

// The MDL type modifier bits that the stored "type_modifier" stands for.
enum TypeModifierBits : int { NoTypeModifier = 0, UniformTypeModifier = 2, VaryingTypeModifier = 4 };

// Stored 0 is uniform, 1 varying, anything else none.
int typeModifierOf(unsigned int stored);
// Uniform is stored as 0, varying as 1, anything else as 2.
unsigned int storedTypeModifier(int modifier);

} // namespace Dyx::MDLData::Content
