// What MDL content elements read and write at the edges: optional members left out,
// required members missing, unknown elements skipped, flags and the stored type modifier.

#include "MDLContentTestSupport.h"

#include "package/mdl/MDLGraph.h"
#include "tests/package/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Dyx::MDLData::Content;
using namespace QlmContentTest;
using Zelk::Data::XmlDataReader;

namespace {

using Maker = std::function<std::unique_ptr<ContainerStruct>()>;

// Gives a function that makes a new, empty element of type T. The table of cases is constant and
// shared, so it holds makers instead of objects, and no test sees members read by another.
template <class T>
Maker make()
{
    return [] { return std::make_unique<T>(); };
}

// One round trip: input is read into the element that root makes, the result must be code, and
// after a success the element is written and compared with written.
struct EdgeCase
{
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores only.
    const char* name;
    Maker root;
    const char* input;
    // The expected XmlDataReader result. With anything but Success the test ends after the read,
    // and written has no effect.
    int code;
    // What is written back; null: the input itself.
    const char* written = nullptr;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// EdgeCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EdgeCase& edgeCase, std::ostream* out)
{
    *out << edgeCase.name;
}

// Has no state of its own; TEST_P needs a class that carries the parameter type.
class MDLContentEdgeCases : public ::testing::TestWithParam<EdgeCase>
{
};

// A complete value operand with room for more after its three members. The argument is joined to
// its neighbours as adjacent string literals, so it must be a literal itself, "" for nothing.
#define VALUE_OPERAND(extra)                                                                                           \
    "<mdloperandvalue><name v=\"a\"/><type v=\"mdl::float\"/><value v=\"1\"/>" extra "</mdloperandvalue>"
// An implementation for the node cases that need a valid one but do not test it. As a macro it can
// be pasted between other literals.
#define PASSTHROUGH "<mdl_node_implementation><mdl_node_implementation_passthrough/></mdl_node_implementation>"

// The rows pin down a few rules. A missing required member gives InvalidMember, while an empty
// required list such as items, members or nodes is valid and written back. Optional members at
// their default are dropped: false flags, a uniform modifier, empty containers of a graph. Unknown
// elements are skipped without an error and are absent from the output. Members may come in any
// order but are written in a fixed one, so a node read with "disabled" first and "uid" last is
// written with them the other way round. An empty identifier is dropped from an input but kept in
// a bridging.
const EdgeCase edgeCases[] = {
    // Operands and their flags.
    {"operandWithoutMetaData", make<MDLOperandValue>(), VALUE_OPERAND(""), XmlDataReader::Success},
    {"operandFlagsFalseAreNotWritten", make<MDLOperandValue>(),
     VALUE_OPERAND(
         "<mdl_operand_meta_data><accept_connection v=\"0\"/><is_default_value v=\"0\"/></mdl_operand_meta_data>"),
     XmlDataReader::Success, VALUE_OPERAND("")},
    {"operandWritesOnlyTheTrueFlag", make<MDLOperandValue>(),
     VALUE_OPERAND(
         "<mdl_operand_meta_data><accept_connection v=\"0\"/><is_default_value v=\"1\"/></mdl_operand_meta_data>"),
     XmlDataReader::Success,
     VALUE_OPERAND("<mdl_operand_meta_data><is_default_value v=\"1\"/></mdl_operand_meta_data>")},
    {"operandWithoutValue", make<MDLOperandValue>(),
     "<mdloperandvalue><name v=\"a\"/><type v=\"t\"/></mdloperandvalue>", XmlDataReader::InvalidMember},
    {"operandWithoutName", make<MDLOperandValue>(),
     "<mdloperandvalue><type v=\"t\"/><value v=\"1\"/></mdloperandvalue>", XmlDataReader::InvalidMember},
    {"operandWithoutType", make<MDLOperandStruct>(), "<mdloperandstruct><name v=\"a\"/><members/></mdloperandstruct>",
     XmlDataReader::InvalidMember},
    {"emptyArrayKeepsItsItems", make<MDLOperandArray>(),
     "<mdloperandarray><name v=\"a\"/><type v=\"mdl::float[0]\"/><items/></mdloperandarray>", XmlDataReader::Success},
    {"arrayWithoutItems", make<MDLOperandArray>(), "<mdloperandarray><name v=\"a\"/><type v=\"t\"/></mdloperandarray>",
     XmlDataReader::InvalidMember},
    {"emptyStructKeepsItsMembers", make<MDLOperandStruct>(),
     "<mdloperandstruct><name v=\"a\"/><type v=\"t\"/><members/></mdloperandstruct>", XmlDataReader::Success},
    // Annotations: unknown operand kinds are skipped, the others keep their order.
    {"annotationSkipsUnknownOperands", make<MDLAnnotation>(),
     "<mdl_annotation><mdl_path v=\"mdl::anno::hidden()\"/><mdl_operands><mdloperandvalue><name v=\"x\"/><type "
     "v=\"t\"/>"
     "<value v=\"1\"/></mdloperandvalue><mdloperandmatrix><name v=\"m\"/></mdloperandmatrix><mdloperandarray>"
     "<name v=\"y\"/><type v=\"t\"/><items/></mdloperandarray></mdl_operands></mdl_annotation>",
     XmlDataReader::Success,
     "<mdl_annotation><mdl_path v=\"mdl::anno::hidden()\"/><mdl_operands><mdloperandvalue><name v=\"x\"/><type "
     "v=\"t\"/>"
     "<value v=\"1\"/></mdloperandvalue><mdloperandarray><name v=\"y\"/><type v=\"t\"/><items/></mdloperandarray>"
     "</mdl_operands></mdl_annotation>"},
    {"annotationWithoutArgumentsKeepsTheList", make<MDLAnnotation>(),
     "<mdl_annotation><mdl_path v=\"mdl::anno::hidden()\"/><mdl_operands/></mdl_annotation>", XmlDataReader::Success},
    {"annotationWithoutPath", make<MDLAnnotation>(), "<mdl_annotation><mdl_operands/></mdl_annotation>",
     XmlDataReader::InvalidMember},
    // QLM-instance parameters and bridgings.
    {"parameterWithEmptyValue", make<MDLParameter>(), "<parameter><name v=\"p\"/><value/></parameter>",
     XmlDataReader::Success},
    {"parameterValueOfUnknownType", make<MDLParameter>(),
     "<parameter><name v=\"p\"/><value><double v=\"1\"/></value></parameter>", XmlDataReader::Success,
     "<parameter><name v=\"p\"/><value/></parameter>"},
    {"parameterFloat3", make<MDLParameter>(),
     "<parameter><name v=\"p\"/><value><float3 v=\"0.5 1 2\"/></value><is_default_value v=\"1\"/></parameter>",
     XmlDataReader::Success},
    {"parameterWithoutValue", make<MDLParameter>(), "<parameter><name v=\"p\"/></parameter>",
     XmlDataReader::InvalidMember},
    {"bridgingWithEmptyIdentifiers", make<InputBridging>(),
     "<input_bridging><local_identifier v=\"\"/><identifier v=\"\"/></input_bridging>", XmlDataReader::Success},
    {"bridgingWithoutLocalIdentifier", make<InputBridging>(), "<input_bridging><identifier v=\"i\"/></input_bridging>",
     XmlDataReader::InvalidMember},
    // Constants: "is_exposed" only when true, "type_modifier" only when not uniform.
    {"uniformConstantWritesNoModifier", make<MDLGraphNodeImplementationConstant>(),
     "<mdl_node_implementation_constant><mdl_operands/><is_exposed v=\"0\"/><type_modifier v=\"0\"/>"
     "</mdl_node_implementation_constant>",
     XmlDataReader::Success, "<mdl_node_implementation_constant><mdl_operands/></mdl_node_implementation_constant>"},
    {"exposedVaryingConstant", make<MDLGraphNodeImplementationConstant>(),
     "<mdl_node_implementation_constant><mdl_operands/><is_exposed v=\"1\"/><type_modifier v=\"1\"/>"
     "</mdl_node_implementation_constant>",
     XmlDataReader::Success},
    {"constantWithoutModifier", make<MDLGraphNodeImplementationConstant>(),
     "<mdl_node_implementation_constant><mdl_operands/><type_modifier v=\"2\"/></mdl_node_implementation_constant>",
     XmlDataReader::Success},
    {"constantWithoutOperands", make<MDLGraphNodeImplementationConstant>(),
     "<mdl_node_implementation_constant><is_exposed v=\"1\"/></mdl_node_implementation_constant>",
     XmlDataReader::InvalidMember},
    // Inputs, nodes and graphs.
    {"inputWithItsNodeUidOnly", make<MDLInput>(), "<mdl_input><nodeuid v=\"0\"/><identifier v=\"\"/></mdl_input>",
     XmlDataReader::Success, "<mdl_input><nodeuid v=\"0\"/></mdl_input>"},
    {"outputWithoutNodeUid", make<MDLOutput>(), "<mdl_output><identifier v=\"o\"/></mdl_output>",
     XmlDataReader::InvalidMember},
    {"nodeMembersInAnyOrder", make<MDLGraphNode>(),
     "<mdl_node><disabled v=\"1\"/>" PASSTHROUGH "<GUILayout><gpos v=\"1 2 0\"/></GUILayout><connections>"
     "<connection><identifier v=\"input\"/><connRef v=\"2\"/></connection></connections><userId v=\"u\"/>"
     "<uid v=\"3\"/></mdl_node>",
     XmlDataReader::Success,
     "<mdl_node><uid v=\"3\"/><userId v=\"u\"/><connections><connection><identifier v=\"input\"/><connRef v=\"2\"/>"
     "</connection></connections><GUILayout><gpos v=\"1 2 0\"/></GUILayout>" PASSTHROUGH
     "<disabled v=\"1\"/></mdl_node>"},
    {"nodeImplementationNamingNone", make<MDLGraphNode>(),
     "<mdl_node><uid v=\"3\"/><mdl_node_implementation><mdl_node_implementation_future/></mdl_node_implementation>"
     "</mdl_node>",
     XmlDataReader::Success, "<mdl_node><uid v=\"3\"/><mdl_node_implementation/></mdl_node>"},
    {"nodeWithoutImplementation", make<MDLGraphNode>(), "<mdl_node><uid v=\"3\"/></mdl_node>",
     XmlDataReader::InvalidMember},
    {"graphWithItsRequiredMembersOnly", make<MDLGraph>(),
     "<mdl_graph><identifier v=\"g\"/><uid v=\"1\"/><nodes/></mdl_graph>", XmlDataReader::Success},
    {"graphEmptyContainersAreNotWritten", make<MDLGraph>(),
     "<mdl_graph><identifier v=\"g\"/><uid v=\"1\"/><mdl_annotations/><nodes/><gui_objects/><tree/><inputs/><outputs/>"
     "<mdl_graph_implementation/></mdl_graph>",
     XmlDataReader::Success, "<mdl_graph><identifier v=\"g\"/><uid v=\"1\"/><nodes/></mdl_graph>"},
    {"graphSkipsUnknownMembers", make<MDLGraph>(),
     "<mdl_graph><identifier v=\"g\"/><preview><size v=\"4\"/></preview><uid v=\"1\"/><nodes><mdl_node><uid "
     "v=\"1\"/>" PASSTHROUGH "</mdl_node><node/></nodes></mdl_graph>",
     XmlDataReader::Success,
     "<mdl_graph><identifier v=\"g\"/><uid v=\"1\"/><nodes><mdl_node><uid v=\"1\"/>" PASSTHROUGH
     "</mdl_node></nodes></mdl_graph>"},
    {"graphWithoutNodes", make<MDLGraph>(), "<mdl_graph><identifier v=\"g\"/><uid v=\"1\"/></mdl_graph>",
     XmlDataReader::InvalidMember},
    {"graphWithoutIdentifier", make<MDLGraph>(), "<mdl_graph><uid v=\"1\"/><nodes/></mdl_graph>",
     XmlDataReader::InvalidMember},
    {"graphWithoutUid", make<MDLGraph>(), "<mdl_graph><identifier v=\"g\"/><nodes/></mdl_graph>",
     XmlDataReader::InvalidMember},
};

#undef VALUE_OPERAND
#undef PASSTHROUGH

TEST_P(MDLContentEdgeCases, readsAndWritesBack)
{
    // The reference stays valid for the whole test, because GoogleTest keeps the parameters.
    const EdgeCase& edgeCase = GetParam();
    const std::unique_ptr<ContainerStruct> object = edgeCase.root();
    const ReadResult result = readXml(QString::fromUtf8(edgeCase.input), *object);
    // Must be an ASSERT: after an unexpected result the element may be only partly filled, and
    // comparing it would only add a misleading second failure.
    ASSERT_EQ(result.code, edgeCase.code) << result.error.toStdString();
    // A case that expects a refusal has done its work here; there is no complete element to write.
    if (edgeCase.code != XmlDataReader::Success)
        return;
    // Without a text of its own the case must come back as it was read: "operandWithoutMetaData"
    // is compared with its input, "operandFlagsFalseAreNotWritten" with the operand that has no
    // metadata.
    const QString expected = QString::fromUtf8(edgeCase.written ? edgeCase.written : edgeCase.input);
    const QString written = writeXml(*object);
    // An empty difference means that the documents match. Comparing the text with "" instead of
    // testing a flag puts the difference itself into the failure report.
    EXPECT_EQ(documentDifference(expected, written).toStdString(), "") << written.toStdString();
}

// The last argument names each test after its case, for example
// Elements/MDLContentEdgeCases.readsAndWritesBack/operandWithoutValue, so that one case can be
// picked with a filter. By default the tests would only be numbered, and the numbers would shift
// with every row inserted.
INSTANTIATE_TEST_SUITE_P(Elements, MDLContentEdgeCases, ::testing::ValuesIn(edgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// The parameterised tests run under the name "Elements/MDLContentEdgeCases", so this plain TEST
// forms a suite of its own and does not clash with the fixture class of the same name.
TEST(MDLContentEdgeCases, storedTypeModifierConvertsBothWays)
{
    // A file stores the modifier as a small number, while the code uses flag bits. 0 is uniform
    // and 1 is varying.
    EXPECT_EQ(typeModifierOf(0), UniformTypeModifier);
    EXPECT_EQ(typeModifierOf(1), VaryingTypeModifier);
    EXPECT_EQ(typeModifierOf(2), NoTypeModifier);
    // A number without a meaning reads as no modifier, the same as 2, and is not an error.
    EXPECT_EQ(typeModifierOf(7), NoTypeModifier);
    // The way back gives just the three numbers 0, 1 and 2, so a 7 that was read would be written
    // as 2.
    EXPECT_EQ(storedTypeModifier(UniformTypeModifier), 0u);
    EXPECT_EQ(storedTypeModifier(VaryingTypeModifier), 1u);
    EXPECT_EQ(storedTypeModifier(NoTypeModifier), 2u);
    // Bits beside the modifiers do not count.
    EXPECT_EQ(storedTypeModifier(UniformTypeModifier | 1), 0u);
    // 1 is here a bit in the flags, not the stored number for varying. It holds neither modifier,
    // so it is stored as 2.
    EXPECT_EQ(storedTypeModifier(1), 2u);
    // Reading and then writing must keep each of the three numbers, or a file would change merely
    // by being saved.
    for (const unsigned int stored : {0u, 1u, 2u})
        EXPECT_EQ(storedTypeModifier(typeModifierOf(stored)), stored);
}

TEST(MDLContentEdgeCases, theFactoryAnswersItsTwoNamesExactly)
{
    Dyx::MDLData::MDLDataFactory factory;
    // createObject() returns a raw pointer and is given no parent, so the caller has to free the
    // object. Wrapping it at once keeps the checks below from leaking.
    const auto made = [&factory](const char* name) {
        return std::unique_ptr<Zelk::Data::BaseObject>(factory.createObject(nullptr, QString::fromLatin1(name)));
    };
    // The factory returns the common base type, so the cast checks which class was really made;
    // another class would give null just as a missing object does. The temporary owner frees the
    // object at the end of the comparison, so the pointer serves for the null check only.
    EXPECT_NE(dynamic_cast<MDLGraph*>(made("mdl_graph").get()), nullptr);
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationQLMInstance*>(made("mdl_node_implementation_qlm_instance").get()),
              nullptr);
    // The lookup respects case and matches whole names. "mdl_node" is an element that MDLGraphNode
    // reads in the cases above, yet the factory does not make it, and neither an unknown nor an
    // empty name gives a fallback object.
    for (const char* other : {"MDL_GRAPH", "mdl_node", "mdl_node_implementation_constant", "graph", ""})
        EXPECT_EQ(made(other), nullptr) << other;
}

} // namespace
