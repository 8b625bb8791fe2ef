// The parameter rules of QLM-graph instances: the common parameters, the parameter made from
// a value input (its default's holder, else its exact type's), and how one follows its input.
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"
#include "mdl/content/MDLGraph.h"
#include "mdl/control/SyncMDLQlmInstance.h"
#include "qlm/content/ConstantValues.h"
#include "qlm/content/ParamInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace Dyx::MDLData::Content;
using Dyx::MDLDataControl::SyncMDLQlmInstance;
using Zelk::Data::Vec;
namespace QLM = Zelk::QLMData::Content;

namespace {

// Runs the change in a modification of its own (no command manager needed).
void inModification(const std::function<void(Zelk::Data::ModificationContext&)>& change)
{
    // The context is built around a fresh scratch for every call, so changes made by one call are
    // recorded apart from those of the next.
    Zelk::Data::ModificationContext context(std::make_shared<Zelk::Data::HistoryScratch>(), false);
    // The current context is a raw pointer to a local object. It is set before the change runs and
    // put back to null afterwards, so that nothing reaches the dead context once this function has
    // returned.
    Zelk::Data::ModificationContext::setCurrent(&context);
    change(context);
    Zelk::Data::ModificationContext::setCurrent(nullptr);
}

// Builds an input named "gain" with the given type code and, when a value is passed, a default
// held by a constant of the given class. The caller owns the returned input. T is normally deduced
// from the pointer, but a plain nullptr carries no type to deduce, so the cases without a default
// spell T out.
template <class Constant, class T>
QLM::ParamInput* valueInput(unsigned int type, const T* value)
{
    auto* input = new QLM::ParamInput;
    input->identifier.setValueWithoutHistory("gain");
    input->type.setValueWithoutHistory(type);
    if (value) {
        // The constant is handed over to the input's default value; callers keep hold of the input
        // alone.
        auto* constant = new Constant;
        constant->setValueWithoutHistory(*value);
        input->defaultValue.setValueWithoutHistory(constant);
    }
    return input;
}

} // namespace

// Starts from an instance that already has one of the common parameters, with an integer holder,
// and checks that the call matches it by name and fills in just the others.
TEST(QlmInstanceParameters, CommonParametersAreAddedOnceAndKeepWhatIsThere)
{
    MDLGraphNodeImplementationQLMInstance instance;
    auto* tiling = new Parameter;
    tiling->name.setValueWithoutHistory("$tiling");
    tiling->value.setValueWithoutHistory(new ValueInt1);
    instance.parameters.pushBackWithoutHistory(tiling);
    EXPECT_TRUE(SyncMDLQlmInstance::addCommonParameters(&instance, nullptr));
    // One parameter was there and four are added, which makes five. A second "$tiling" would have
    // made six. The new ones go behind the existing one, at indices 1 to 4.
    ASSERT_EQ(instance.parameters.size(), 5u);
    EXPECT_TRUE(instance.parameters.itemAt(0)->value.valueAs<ValueInt1>()) << "the existing holder stays";
    EXPECT_EQ(instance.parameters.itemAt(1)->name.value(), "$directx_normal");
    EXPECT_TRUE(instance.parameters.itemAt(1)->value.valueAs<ValueBool>()->value());
    EXPECT_EQ(instance.parameters.itemAt(4)->name.value(), "$normal_mapping_path");
    // The second call adds nothing and still returns true: the result tells whether the node is a
    // QLM instance, not whether anything changed. The constant node below gets false.
    EXPECT_TRUE(SyncMDLQlmInstance::addCommonParameters(&instance, nullptr));
    EXPECT_EQ(instance.parameters.size(), 5u);
    MDLGraphNodeImplementationConstant constant;
    EXPECT_FALSE(SyncMDLQlmInstance::addCommonParameters(&constant, nullptr));
    EXPECT_TRUE(SyncMDLQlmInstance::isQlmInstance(&instance));
    EXPECT_FALSE(SyncMDLQlmInstance::isQlmInstance(&constant));
}

// Runs each input against an instance of its own and compares the class of the holder made, then
// looks at the values that two of the defaults lead to.
TEST(QlmInstanceParameters, AValueInputGivesItsDefaultsHolderElseItsTypes)
{
    const float lone = 0.5f;
    // This is 2^32 - 1, all 32 bits set, which reads as -1 once it sits in a signed integer
    // holder.
    const unsigned int allBits = 4294967295u;
    const Vec<float, 3> three{1.0f, 2.0f, 3.0f};
    struct Case
    {
        const char* what;
        std::unique_ptr<QLM::ParamInput> input;
        bool added;
        // The exact class expected for the holder, or null where no parameter is to be added.
        // Pointing at a type_info is fine because such objects live until the program ends.
        const std::type_info* holder;
    };
    Case cases[] = {
        {"lone float default, float type", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueFloat>(0x100, &lone)), true,
         &typeid(ValueFloat1)},
        {"int2 without default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueInt2, Vec<int, 2>>(0x20, nullptr)),
         true, &typeid(ValueInt2)},
        {"colour without default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueFloat4, Vec<float, 4>>(0x1, nullptr)),
         false, nullptr},
        {"unsigned default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueInt32>(0x10, &allBits)), true,
         &typeid(ValueInt1)},
        {"float3 default", std::unique_ptr<QLM::ParamInput>(valueInput<QLM::ConstantValueFloat3>(0x400, &three)), true,
         &typeid(ValueFloat3)},
    };
    for (Case& c : cases) {
        // A new instance per case keeps the expected size at 1 or 0, whatever the earlier cases
        // added.
        MDLGraphNodeImplementationQLMInstance instance;
        bool added = false;
        inModification([&](Zelk::Data::ModificationContext& context) {
            added = SyncMDLQlmInstance::addQlmParameter(instance, context, *c.input);
        });
        EXPECT_EQ(added, c.added) << c.what;
        // Must stop the test on a mismatch, since item 0 is read next.
        ASSERT_EQ(instance.qlmParameters.size(), c.added ? 1u : 0u) << c.what;
        if (!c.added)
            continue;
        const Parameter* parameter = instance.qlmParameters.itemAt(0);
        EXPECT_EQ(parameter->name.value(), "gain");
        EXPECT_FALSE(parameter->isDefaultValue.value());
        // The holder has to be non-null before the typeid below, which throws std::bad_typeid on a
        // dereferenced null pointer of a polymorphic class.
        ASSERT_TRUE(parameter->value.value()) << c.what;
        EXPECT_EQ(typeid(*parameter->value.value()), *c.holder) << c.what;
    }
    // Two parameters go into one instance in call order, so index 0 belongs to the lone float and
    // index 1 to the unsigned default.
    MDLGraphNodeImplementationQLMInstance instance;
    inModification([&](Zelk::Data::ModificationContext& context) {
        SyncMDLQlmInstance::addQlmParameter(instance, context, *cases[0].input);
        SyncMDLQlmInstance::addQlmParameter(instance, context, *cases[3].input);
    });
    // The input's default was 0.5, yet the holder reads 0: the lone float decides neither the
    // value nor the holder, which comes from the input's type.
    EXPECT_EQ(instance.qlmParameters.itemAt(0)->value.valueAs<ValueFloat1>()->value()[0], 0.0f) << "a lone float is no default";
    EXPECT_EQ(instance.qlmParameters.itemAt(1)->value.valueAs<ValueInt1>()->value()[0], -1);
}

// The name is taken over on every update, while the value is replaced only when the default asks
// for another holder class.
TEST(QlmInstanceParameters, AParameterFollowsItsInputsNameAndDefaultKind)
{
    const Vec<float, 2> two{1.0f, 2.0f};
    const Vec<float, 3> three{4.0f, 5.0f, 6.0f};
    Parameter parameter;
    parameter.name.setValueWithoutHistory("old");
    auto* holder = new ValueFloat2;
    // These numbers differ from the input's default of 1 and 2, so a value that was overwritten
    // would show.
    holder->setValueWithoutHistory(Vec<float, 2>{7.0f, 8.0f});
    parameter.value.setValueWithoutHistory(holder);
    const std::unique_ptr<QLM::ParamInput> same(valueInput<QLM::ConstantValueFloat2>(0x400, &two));
    inModification([&](Zelk::Data::ModificationContext& context) {
        SyncMDLQlmInstance::updateParameterFromInput(parameter, context, *same);
    });
    EXPECT_EQ(parameter.name.value(), "gain");
    EXPECT_EQ(parameter.value.valueAs<ValueFloat2>()->value(), (Vec<float, 2>{7.0f, 8.0f})) << "same holder class: kept";
    // The type code is the same as in the first input, so what forces the new holder is the class
    // of the default. The float2 holder gives way to a float3 one that starts with the default's
    // 4, 5 and 6.
    const std::unique_ptr<QLM::ParamInput> other(valueInput<QLM::ConstantValueFloat3>(0x400, &three));
    inModification([&](Zelk::Data::ModificationContext& context) {
        SyncMDLQlmInstance::updateParameterFromInput(parameter, context, *other);
    });
    ASSERT_TRUE(parameter.value.valueAs<ValueFloat3>());
    EXPECT_EQ(parameter.value.valueAs<ValueFloat3>()->value(), three);
}
