/*
 * Builds a module straight from its data structures, without compiling any MDL source, and checks
 * what its elements answer about types, defaults, overloads and calls. Parameter declarations go
 * into definition data, makeDefinition wraps these as elements, and the definitions then make the
 * calls and material instances whose arguments are tested. SetUp leaves everything stored but
 * uncommitted in the open transaction `tx`. A test that needs committed state commits it and must
 * put a new transaction in its place, because TearDown aborts whichever one `tx` holds at the end.
 */
#include "platform/mdl_runtime/src/types/Factories.h"
#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace mdlrt;
using mi::base::Handle;

namespace {

// extract() gives up the reference held by the new handle and the const handle adopts it, so the
// expression is neither leaked nor released twice.
ConstExpressionHandle constant(ValueHandle value) { return ConstExpressionHandle(expressions::makeConstant(value).extract()); }

// Makes the data of a function of module ::m that returns a float. The signature is plain text
// appended to the module's name, so "f(int)" becomes "mdl::m::f(int)"; nothing here compares it
// with the parameters, so the caller keeps the two in step.
std::shared_ptr<DefinitionData> function(const std::string& signature, std::vector<ParameterDecl> parameters)
{
    auto data = std::make_shared<DefinitionData>();
    data->dbName = "mdl::m::" + signature;
    data->moduleDbName = "mdl::m";
    data->returnType = types::floatType();
    data->parameters = std::move(parameters);
    return data;
}

// Module ::m with a struct, three overloads of f and one material, stored in one transaction.
class ModuleElementsTest : public ::testing::Test {
protected:
    // A fatal failure in here makes the framework skip the test body, so the tests can count on
    // the module and its definitions being stored.
    void SetUp() override
    {
        structType = types::structType("::m::s", {{"x", types::intType(), {}}});
        fInt = function("f(int)", {{"a", types::intType(), {}, {}}});
        // The tests lean on this asymmetry: "b" may be left out of a call, "a" may not.
        fFloat = function("f(float,float)", {{"a", types::floatType(), {}, {}},
                                             {"b", types::floatType(), constant(values::makeFloat(1)), {}}});
        fString = function("f(string)", {{"a", types::stringType(), {}, {}}});
        material = std::make_shared<DefinitionData>();
        material->isMaterial = true;
        material->dbName = "mdl::m::mat";
        material->moduleDbName = "mdl::m";
        material->returnType = types::predefinedStruct(nl::IType_struct::SID_MATERIAL);
        // Both parameters have defaults, so an instance can be made without arguments. The uniform
        // type of "tint" is what later makes a varying call unacceptable for it.
        material->parameters = {
            {"tint", types::aliasType(types::colorType().get(), nl::IType::MK_UNIFORM), constant(values::makeColor(1, 1, 1)), {}},
            {"roughness", types::floatType(), constant(values::makeFloat(0.5f)), {}}};

        ModuleData module;
        module.dbName = "mdl::m";
        module.mdlName = "::m";
        module.fileName = "/x/m.mdl";
        // The import is a name alone; no such module is stored, and storing this one succeeds
        // regardless.
        module.imports = {"mdl::std"};
        module.types = {{"::m::s", structType}};
        module.functions = {fInt, fFloat, fString};
        module.materials = {material};
        tx = db->createTransaction();
        ASSERT_EQ(tx->store(makeModule(module).get(), "mdl::m"), 0);
        // The module lists its definitions, yet they are elements of their own and have to be
        // stored one by one under their database names.
        for (const auto& d : {fInt, fFloat, fString, material})
            ASSERT_EQ(tx->store(makeDefinition(d).get(), d->dbName.c_str()), 0);
    }
    void TearDown() override { tx->abort(); }

    // Names of the overloads of f that accept the given arguments, in the order the module returns
    // them, so that tests can compare order as well as content. Null arguments ask for the
    // overloads without any filter.
    std::vector<std::string> overloads(const nl::IExpression_list* arguments)
    {
        Handle<const nl::IModule> module(tx->access<nl::IModule>("mdl::m"));
        Handle<const mi::IArray> list(module->get_function_overloads("mdl::m::f", arguments));
        std::vector<std::string> names;
        for (mi::Size i = 0; i < list->get_length(); ++i)
            names.emplace_back(Handle<const mi::IString>(list->get_element<mi::IString>(i))->get_c_str());
        return names;
    }

    // Declared before the transaction: members are destroyed in reverse order, so the fixture's
    // transaction handle is released while the database handle still exists.
    Handle<ElementDatabase> db{new ElementDatabase()};
    Handle<nl::ITransaction> tx;
    TypeHandle structType;
    // Kept beyond SetUp so that a test can also make a call directly from the data, as the one for
    // immutable instances does with the material.
    std::shared_ptr<DefinitionData> fInt, fFloat, fString, material;
};

TEST_F(ModuleElementsTest, ElementKindsAndModuleLists)
{
    EXPECT_EQ(tx->get_element_type("mdl::m::f(int)"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
    EXPECT_EQ(tx->get_element_type("mdl::m::mat"), nl::ELEMENT_TYPE_MATERIAL_DEFINITION);
    Handle<const nl::IModule> module(tx->access<nl::IModule>("mdl::m"));
    // The three overloads of f; the material is listed apart and not counted here.
    EXPECT_EQ(module->get_function_count(), 3u);
    EXPECT_STREQ(module->get_material(0), "mdl::m::mat");
    EXPECT_STREQ(module->get_import(0), "mdl::std");
    EXPECT_FALSE(module->is_standard_module());
    // Once committed, definitions and modules can be neither copied nor edited.
    ASSERT_EQ(tx->commit(), 0);
    tx = db->createTransaction();
    EXPECT_EQ(tx->copy("mdl::m", "mdl::m2"), -6);
    EXPECT_EQ(tx->edit("mdl::m::f(int)"), nullptr);
    // Removing the module takes its definitions along.
    EXPECT_EQ(tx->remove("mdl::m"), 0);
    EXPECT_EQ(tx->get_element_type("mdl::m::f(string)"), 0);
    EXPECT_EQ(tx->get_element_type("mdl::m::mat"), 0);
    // Aborting takes back the removal of the module, so the next transaction finds it and its
    // struct again.
    tx->abort();
    tx = db->createTransaction();

    // The type factory of the transaction finds the module's struct by its MDL name.
    Handle<MdlFactory> factory(new MdlFactory());
    Handle<nl::IType_factory> typeFactory(factory->create_type_factory(tx.get()));
    Handle<const nl::IType_struct> found(typeFactory->create_struct("::m::s"));
    ASSERT_TRUE(found);
    // Compared by content, so the test does not depend on the factory returning the very object
    // the module was built from.
    EXPECT_EQ(types::compare(found.get(), structType.get()), 0);
    EXPECT_EQ(typeFactory->create_struct("::m::none"), nullptr);
    EXPECT_EQ(typeFactory->create_struct("::other::s"), nullptr);
}

TEST_F(ModuleElementsTest, ParameterListsAreOneListForEveryReader)
{
    // A definition makes its parameter lists when first asked: readers on several threads that
    // ask at once all get the one list, with the parameters in their order. Short type lists
    // are made for each question alike; a long one, which builds an index, is kept too.
    ASSERT_EQ(tx->commit(), 0);
    tx = db->createTransaction();
    Handle<const nl::IFunction_definition> f(tx->access<nl::IFunction_definition>("mdl::m::f(float,float)"));
    ASSERT_TRUE(f);
    std::vector<ParameterDecl> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"p" + std::to_string(i), types::intType(), {}, {}});
    // This definition is not stored at all; its interface is asked of the new element directly.
    // The signature is just a label, the parameters being the forty from the loop.
    const InterfaceHandle longElement = makeDefinition(function("g(int,...)", std::move(many)));
    Handle<const nl::IFunction_definition> longOne(longElement->get_interface<nl::IFunction_definition>());
    ASSERT_TRUE(longOne);
    constexpr int readers = 8;
    // Sized before the threads start, so no vector reallocates and a thread writes to nothing but
    // the slots of its own index. That makes a lock needless.
    std::vector<Handle<const nl::IType_list>> types(readers);
    std::vector<Handle<const nl::IType_list>> longTypes(readers);
    std::vector<Handle<const nl::IExpression_list>> defaults(readers);
    std::vector<Handle<const nl::IAnnotation_list>> annotations(readers);
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&, i] {
            // The index is captured by value because the loop variable moves on while the threads
            // run.
            types[i] = Handle<const nl::IType_list>(f->get_parameter_types());
            longTypes[i] = Handle<const nl::IType_list>(longOne->get_parameter_types());
            defaults[i] = Handle<const nl::IExpression_list>(f->get_defaults());
            annotations[i] = Handle<const nl::IAnnotation_list>(f->get_parameter_annotations());
        });
    // All threads are joined before the lists are compared, so the comparisons below read finished
    // results.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 1; i < readers; ++i) {
        // Short type lists may be separate objects with equal content, hence the comparison by
        // value; the other three must be one and the same object for all readers.
        EXPECT_EQ(expressions::compare(types[i].get(), types[0].get()), 0);
        EXPECT_EQ(longTypes[i].get(), longTypes[0].get());
        EXPECT_EQ(defaults[i].get(), defaults[0].get());
        EXPECT_EQ(annotations[i].get(), annotations[0].get());
    }
    ASSERT_EQ(longTypes[0]->get_size(), 40u);
    EXPECT_EQ(longTypes[0]->get_index("p33"), 33);
    ASSERT_EQ(types[0]->get_size(), 2u);
    EXPECT_STREQ(types[0]->get_name(1), "b");
    // The defaults list holds just the parameters that have one, so "b", second among the
    // parameters, is at index 0 here.
    ASSERT_EQ(defaults[0]->get_size(), 1u);
    EXPECT_STREQ(defaults[0]->get_name(0), "b");
    EXPECT_EQ(annotations[0]->get_size(), 0u);
    // A definition without defaults answers an empty list.
    Handle<const nl::IFunction_definition> g(tx->access<nl::IFunction_definition>("mdl::m::f(int)"));
    EXPECT_EQ(Handle<const nl::IExpression_list>(g->get_defaults())->get_size(), 0u);
    EXPECT_EQ(Handle<const nl::IExpression_list>(g->get_defaults())->get_expression("a"), nullptr);
    // A call asks its own list, with the same types.
    Handle<nl::IFunction_call> call(f->create_function_call(nullptr, nullptr));
    ASSERT_FALSE(call); // "a" has no default
    ExpressionListHandle arguments = expressions::makeList();
    arguments->add_expression("a", expressions::makeConstant(values::makeFloat(2)).get());
    call = Handle<nl::IFunction_call>(f->create_function_call(arguments.get(), nullptr));
    ASSERT_TRUE(call);
    Handle<const nl::IType_list> callTypes(call->get_parameter_types());
    EXPECT_EQ(expressions::compare(callTypes.get(), types[0].get()), 0);
}

TEST_F(ModuleElementsTest, LongParameterListsAreReadFromTheDefinitionAndFoundByName)
{
    // 40 parameters, past the length from which lists are found through an index; every one with
    // a default, then the same with one without, whose defaults list only the others.
    for (const bool allDefaulted : {true, false}) {
        std::vector<ParameterDecl> parameters;
        for (int i = 0; i < 40; ++i)
            parameters.push_back({"p" + std::to_string(i), i % 2 ? types::intType() : types::floatType(),
                                  allDefaulted || i != 7 ? constant(values::makeInt(i)) : ConstExpressionHandle(), {}});
        // Both rounds store into the same transaction, where a taken name is refused, so the
        // signatures have to differ.
        const std::string signature = allDefaulted ? "long(all)" : "long(some)";
        const auto data = function(signature, parameters);
        ASSERT_EQ(tx->store(makeDefinition(data).get(), data->dbName.c_str()), 0);
        Handle<const nl::IFunction_definition> f(tx->access<nl::IFunction_definition>(data->dbName.c_str()));
        ASSERT_TRUE(f);
        Handle<const nl::IType_list> types(f->get_parameter_types());
        Handle<const nl::IExpression_list> defaults(f->get_defaults());
        ASSERT_EQ(types->get_size(), 40u);
        ASSERT_EQ(defaults->get_size(), allDefaulted ? 40u : 39u);
        for (int i = 0; i < 40; ++i) {
            const std::string name = "p" + std::to_string(i);
            EXPECT_STREQ(types->get_name(mi::Size(i)), name.c_str());
            EXPECT_EQ(types->get_index(name.c_str()), i);
            EXPECT_EQ(Handle<const nl::IType>(types->get_type(name.c_str())).get(), parameters[std::size_t(i)].type.get());
            // Without a default for p7, the later ones move up by one in the defaults: p6 stays at
            // 6, p8 is found at 7 and p39 at 38, while p7 itself gives -1.
            const mi::Sint32 at = allDefaulted || i < 7 ? i : i - 1;
            EXPECT_EQ(defaults->get_index(name.c_str()), !allDefaulted && i == 7 ? -1 : at) << name;
            // The pointers are compared: the list must return the very expression that was
            // declared. Even-numbered parameters are floats with an int default, so this also
            // shows that defaults are not converted.
            EXPECT_EQ(Handle<const nl::IExpression>(defaults->get_expression(name.c_str())).get(),
                      parameters[std::size_t(i)].defaultValue.get()) << name;
        }
        // One name past the end, the empty name and a bare prefix of the real names: a lookup has
        // to match the whole name.
        for (const char* missing : {"p40", "", "p"}) {
            EXPECT_EQ(types->get_index(missing), -1) << missing;
            EXPECT_EQ(defaults->get_expression(missing), nullptr) << missing;
        }
        EXPECT_EQ(types->get_index(nullptr), -1);
        EXPECT_EQ(types->get_type(mi::Size(40)), nullptr);
        EXPECT_EQ(types->get_name(mi::Size(40)), nullptr);
        EXPECT_EQ(defaults->get_expression(mi::Size(40)), nullptr);
        // A call of every parameter named, last first, binds each argument to its own parameter;
        // a name no parameter has fails the call.
        ExpressionListHandle given = expressions::makeList();
        // The values differ from the defaults, so a default bound by mistake would show: p3 is
        // given 103 where its default is 3. Types follow the declaration, int for odd numbers and
        // float for even ones.
        for (int i = 39; i >= 0; --i)
            given->add_expression(("p" + std::to_string(i)).c_str(),
                                  constant(i % 2 ? values::makeInt(100 + i) : values::makeFloat(float(100 + i))).get());
        // Starts at 1, so that reading 0 afterwards proves that the call wrote its result.
        mi::Sint32 errors = 1;
        Handle<nl::IFunction_call> call(f->create_function_call(given.get(), &errors));
        ASSERT_TRUE(call);
        EXPECT_EQ(errors, 0);
        Handle<const nl::IExpression_list> bound(call->get_arguments());
        for (int i = 0; i < 40; ++i) {
            const std::string name = "p" + std::to_string(i);
            EXPECT_EQ(expressions::compare(Handle<const nl::IExpression>(bound->get_expression(name.c_str())).get(),
                                           Handle<const nl::IExpression>(given->get_expression(name.c_str())).get()),
                      0)
                << name;
        }
        given->add_expression("p40", constant(values::makeInt(1)).get());
        EXPECT_EQ(f->create_function_call(given.get(), &errors), nullptr);
        EXPECT_EQ(errors, -1);
    }
}

// An int argument suits f(int) exactly and f(float,float) by conversion, with "b" taken from its
// default, so both are returned and the exact match comes first. A double converts to none of the
// parameter types, and an argument with an unknown name rules out all overloads.
TEST_F(ModuleElementsTest, OverloadsByArgumentTypesBestFirst)
{
    EXPECT_EQ(overloads(nullptr), (std::vector<std::string>{"mdl::m::f(int)", "mdl::m::f(float,float)", "mdl::m::f(string)"}));
    struct Case {
        const char* name;
        ValueHandle value;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a", values::makeInt(1), {"mdl::m::f(int)", "mdl::m::f(float,float)"}},
        {"a", values::makeFloat(1), {"mdl::m::f(float,float)"}},
        {"a", values::makeString("x"), {"mdl::m::f(string)"}},
        {"a", values::makeDouble(1), {}},
        {"b", values::makeFloat(1), {}}, // "a" has no default
        {"zz", values::makeInt(1), {}},
    };
    for (const Case& c : cases) {
        ExpressionListHandle arguments = expressions::makeList();
        arguments->add_expression(c.name, expressions::makeConstant(c.value).get());
        EXPECT_EQ(overloads(arguments.get()), c.expected) << c.name;
    }
}

// The code tells the failures apart: -3 for a parameter with neither argument nor default, -2 for
// an argument of the wrong type, 0 on success.
TEST_F(ModuleElementsTest, CallsTakeDefaultsAndCheckArguments)
{
    Handle<const nl::IFunction_definition> f(tx->access<nl::IFunction_definition>("mdl::m::f(float,float)"));
    mi::Sint32 errors = 1;
    EXPECT_EQ(f->create_function_call(nullptr, &errors), nullptr);
    EXPECT_EQ(errors, -3); // "a" has no default
    ExpressionListHandle arguments = expressions::makeList();
    arguments->add_expression("a", expressions::makeConstant(values::makeString("x")).get());
    EXPECT_EQ(f->create_function_call(arguments.get(), &errors), nullptr);
    EXPECT_EQ(errors, -2);
    arguments = expressions::makeList();
    arguments->add_expression("a", expressions::makeConstant(values::makeFloat(2)).get());
    Handle<nl::IFunction_call> call(f->create_function_call(arguments.get(), &errors));
    ASSERT_TRUE(call);
    EXPECT_EQ(errors, 0);
    EXPECT_STREQ(call->get_function_definition(), "mdl::m::f(float,float)");
    Handle<const nl::IExpression_list> args(call->get_arguments());
    EXPECT_EQ(args->get_size(), 2u); // the default of "b" filled in
    // Stored under a name because create_call looks the call up in the database; the expression it
    // returns has the call's return type, here float.
    ASSERT_EQ(tx->store(call.get(), "call"), 0);
    EXPECT_EQ(tx->get_element_type("call"), nl::ELEMENT_TYPE_FUNCTION_CALL);

    Handle<MdlFactory> factory(new MdlFactory());
    Handle<nl::IExpression_factory> expressionsFactory(factory->create_expression_factory(tx.get()));
    Handle<nl::IExpression_call> callExpression(expressionsFactory->create_call("call"));
    ASSERT_TRUE(callExpression);
    EXPECT_EQ(TypeHandle(callExpression->get_type()).get(), types::floatType().get());
    EXPECT_EQ(expressionsFactory->create_call("mdl::m::f(int)"), nullptr); // a definition is no call
}

TEST_F(ModuleElementsTest, SetArgumentResultCodes)
{
    Handle<const nl::IMaterial_definition> mat(tx->access<nl::IMaterial_definition>("mdl::m::mat"));
    Handle<nl::IMaterial_instance> instance(mat->create_material_instance(nullptr));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->get_element_type(), nl::ELEMENT_TYPE_MATERIAL_INSTANCE);

    const TypeHandle varyingColor = types::aliasType(types::colorType().get(), nl::IType::MK_VARYING);
    struct Case {
        const char* parameter;
        ExpressionHandle argument;
        mi::Sint32 code;
    };
    // The code depends on the type the expression carries, not on the call it names: neither
    // "some_call" nor "call" is stored in this test, yet the last case succeeds. An int for the
    // float "roughness" gives -3, although overload lookup lets an int argument match a float
    // parameter.
    const Case cases[] = {
        {"tint", {}, -1},
        {"gloss", expressions::makeConstant(values::makeFloat(1)), -2},
        {"roughness", expressions::makeConstant(values::makeInt(1)), -3},
        {"tint", expressions::makeCall(varyingColor, "some_call"), -5},
        {"roughness", expressions::makeParameter(types::floatType(), 0), -6},
        {"roughness", expressions::makeTemporary(types::floatType(), 0), -6},
        {"tint", expressions::makeConstant(values::makeColor(0, 1, 0)), 0},
        {"roughness", expressions::makeCall(types::floatType(), "call"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(instance->set_argument(c.parameter, c.argument.get()), c.code) << c.parameter << " " << c.code;
    // The argument is the color "tint" has just accepted, so the index, past the two parameters,
    // is the one thing to refuse.
    EXPECT_EQ(instance->set_argument(5, cases[6].argument.get()), -2);

    mi::Sint32 errors = 0;
    // The last argument makes the instance immutable. Null arguments again suffice because of the
    // defaults.
    InterfaceHandle immutable = makeCall(material, nullptr, &errors, true);
    Handle<nl::IMaterial_instance> frozen(immutable->get_interface<nl::IMaterial_instance>());
    // The mutable instance took this same argument with code 0, so the -4 comes from immutability
    // alone.
    EXPECT_EQ(frozen->set_argument("roughness", cases[7].argument.get()), -4);
}

TEST_F(ModuleElementsTest, EditedCallsChangeOnlyAtCommit)
{
    Handle<const nl::IFunction_definition> f(tx->access<nl::IFunction_definition>("mdl::m::f(int)"));
    ExpressionListHandle arguments = expressions::makeList();
    arguments->add_expression("a", expressions::makeConstant(values::makeInt(1)).get());
    Handle<nl::IFunction_call> call(f->create_function_call(arguments.get()));
    ASSERT_EQ(tx->store(call.get(), "call"), 0);
    // Committed so that the edit below starts from an element that other transactions can see too.
    ASSERT_EQ(tx->commit(), 0);

    // Reads the stored value of "a" as the given transaction sees it; taking the transaction as a
    // parameter lets one reader serve the editing, the parallel and the later one.
    auto argumentOf = [&](nl::ITransaction* t) {
        Handle<const nl::IFunction_call> c(t->access<nl::IFunction_call>("call"));
        Handle<const nl::IExpression_list> args(c->get_arguments());
        Handle<const nl::IExpression_constant> a(args->get_expression<nl::IExpression_constant>("a"));
        return Handle<const nl::IValue_int>(a->get_value<nl::IValue_int>())->get_value();
    };
    tx = db->createTransaction();
    Handle<nl::IFunction_call> edited(tx->edit<nl::IFunction_call>("call"));
    EXPECT_EQ(edited->set_argument("a", expressions::makeConstant(values::makeInt(7)).get()), 0);
    // With the edit still open, the value depends on who asks: 1 in this other transaction, 7 in
    // the editing one, which sees its own change without storing the call again.
    Handle<nl::ITransaction> other = db->createTransaction();
    EXPECT_EQ(argumentOf(other.get()), 1);
    EXPECT_EQ(argumentOf(tx.get()), 7);
    tx->abort();
    tx = db->createTransaction();
    // After the abort a new transaction reads 1 again, so the 7 was confined to the working copy
    // of the edit.
    EXPECT_EQ(argumentOf(tx.get()), 1);
    other->abort();
}

} // namespace
