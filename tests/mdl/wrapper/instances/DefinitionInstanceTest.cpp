/*
 * Turns definitions plus arguments into instances, which are either a function call or a material
 * instance held by a proxy, and reads and sets parameters through them. The tests share the
 * fixture's context, whose database holds the elements and whose manager registers proxies by
 * name. Lifetime is a recurring theme: a created call's element goes when its holders do, a
 * wrapper made from a name owns nothing, and a manager forgets a proxy that nobody else holds. The
 * remaining tests cover refusal codes, which instances can be rendered, and the arguments needed
 * where a definition lacks defaults.
 */
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "tests/mdl/wrapper/InstanceTestSupport.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Zelk::IRay;

// The lookup helpers use short-lived managers; the shared pointers they return are what keeps a
// definition object in the tests' hands.
class DefinitionInstanceTest : public InstanceFixture
{
protected:
    std::shared_ptr<FunctionDefinition> function(const std::string& signature)
    {
        return FunctionDefinitionMgr(context).getFunctionDefinitionBySignature(signature);
    }
    std::shared_ptr<MaterialDefinition> material(const std::string& name)
    {
        return MaterialDefinitionMgr(context).getMaterialDefinition(name);
    }
    // Looks the name up in a transaction of the current scope. An element type of 0 means that no
    // element has the name; a guard without a transaction gives false as well.
    bool exists(const std::string& name)
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        return transaction && transaction->get_element_type(name.c_str()) != 0;
    }
    // A missing value becomes a marker text, so a failed lookup shows up as a text mismatch
    // instead of a null dereference.
    static std::string valueText(const DefinitionInstance& instance, const std::string& parameter)
    {
        const std::shared_ptr<Data> value = instance.getParameterValue(parameter);
        return value ? value->toString() : "<none>";
    }
};

TEST_F(DefinitionInstanceTest, FunctionAndMaterialBranches)
{
    // Declared outside the block so that the name outlives the call's holders and can be looked up
    // once they are gone.
    std::string callName;
    {
        const auto scale = DefinitionInstance::createWithArguments(context, function("mdl::inst::graphs::scale(float)"),
                                                                   {MDLFloat::create(3.0f)});
        ASSERT_TRUE(scale);
        ASSERT_TRUE(scale->getFunctionCall());
        EXPECT_FALSE(scale->getMaterialInstanceProxy());
        callName = scale->getDBName();
        // rfind with position 0 can match only at the start, which makes this a prefix test; what
        // follows the underscore is left open.
        EXPECT_EQ(callName.rfind("mdl::inst::graphs::scale(float)_", 0), 0u) << callName;
        const auto names = context->getMaterialInstanceMgr()->getNames();
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind("function_call_", 0) == 0; }))
            << "registered under a call name";
        // This positive check gives the negative one after the block its weight, since exists() is
        // also false when there is no transaction.
        EXPECT_TRUE(exists(callName));
        EXPECT_EQ(scale->getDefinition()->getDBName(), "mdl::inst::graphs::scale(float)");
        EXPECT_EQ(valueText(*scale, "v"), "3");
        std::shared_ptr<Data> value;
        // The default is read apart from the argument: it is 1 here although this call was made
        // with 3.
        value = scale->getDefaultValue("v");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toString(), "1");
        EXPECT_TRUE(scale->setParameterValue("v", MDLFloat::create(5.0f)));
        EXPECT_EQ(valueText(*scale, "v"), "5");

        // A call value leads back to the overload and wraps the element without owning it.
        const auto named = MDLCall::create(callName);
        EXPECT_EQ(named->getFunctionDefinition(context), scale->getDefinition());
        const auto wrapper = named->toMaterialInstance(context);
        ASSERT_TRUE(wrapper);
        EXPECT_FALSE(wrapper->ownsElement());
        EXPECT_EQ(wrapper->getDefinitionDBName(), "mdl::inst::graphs::scale(float)");
    }
    // Leaving the block destroyed scale, named and wrapper, and the last of these never owned the
    // element.
    EXPECT_FALSE(exists(callName)) << "the call goes with its last holder";

    const auto look = DefinitionInstance::create(context, material("mdl::inst::graphs::look"));
    const auto second = DefinitionInstance::create(context, material("mdl::inst::graphs::look"));
    ASSERT_TRUE(look && second);
    EXPECT_FALSE(look->getFunctionCall());
    ASSERT_TRUE(look->getMaterialInstanceProxy());
    EXPECT_EQ(look->getDBName().rfind("mdl::inst::graphs::look_", 0), 0u) << look->getDBName();
    const std::string registration = context->getMaterialInstanceMgr()->getName(look->getMaterialInstanceProxy());
    EXPECT_EQ(registration.rfind("definition_instance_material_", 0), 0u) << registration;
    // Two instances of one definition are separate elements, so their names must differ after the
    // common prefix.
    EXPECT_NE(look->getDBName(), second->getDBName());
    EXPECT_EQ(look->getDefinition()->getDBName(), "mdl::inst::graphs::look");
    EXPECT_EQ(valueText(*look, "roughness"), "0.25");

    // An emptied proxy empties every answer, though there is no call either.
    look->getMaterialInstanceProxy()->setMaterialInstance(nullptr);
    EXPECT_FALSE(look->getParametersController());
    EXPECT_FALSE(look->getDefinition());
    EXPECT_EQ(look->getDBName(), "");
    EXPECT_FALSE(look->setParameterValue("roughness", MDLFloat::create(1.0f)));

    // look was emptied above, so its name is now the empty string; second's name belongs to an
    // existing material instance, which is not a function call. Both give no function definition,
    // just like a name the database does not know.
    for (const std::string& name : {std::string(), look->getDBName(), second->getDBName(), std::string("no_such_call")})
        EXPECT_FALSE(MDLCall::create(name)->getFunctionDefinition(context)) << name;
    EXPECT_FALSE(MDLCall::create("no_such_call")->toMaterialInstance(context));

    EXPECT_FALSE(DefinitionInstance::create(context, nullptr));
    EXPECT_FALSE(DefinitionInstance::fromFunctionCall(context, nullptr));
    EXPECT_FALSE(DefinitionInstance::fromMaterialInstanceProxy(context, nullptr));
    // "v" of scale(float,float) has no default: a call without element or parameters.
    const auto undone = DefinitionInstance::create(context, function("mdl::inst::graphs::scale(float,float)"));
    // The instance object exists even so; the null controller is what tells a caller that no
    // element was made.
    ASSERT_TRUE(undone);
    EXPECT_FALSE(undone->getParametersController());
    // A call of a name that exists wraps that element.
    const auto made = FunctionCall::create(context, function("mdl::inst::graphs::scale(float)"), {MDLFloat::create(2.0f)});
    ASSERT_TRUE(made);
    const auto named = FunctionCall::createNamed(context, made->getDBName(), made->getDefinition());
    ASSERT_TRUE(named && named->getParametersController());
    // Ownership stays with made: the second call shares the element by name and does not take it
    // over.
    EXPECT_FALSE(named->getMaterialInstance()->ownsElement());
    EXPECT_EQ(named->getDBName(), made->getDBName());
}

TEST_F(DefinitionInstanceTest, ArgumentRefusalsGiveTheRuntimeCodes)
{
    const auto wobble = FunctionCall::create(context, function("mdl::inst::graphs::wobble()"));
    ASSERT_TRUE(wobble);
    const auto tinted = FunctionCall::create(context, function("mdl::inst::graphs::tinted(float,color,float)"));
    ASSERT_TRUE(tinted);
    // Borrowed from tinted, which stays in scope for the rest of the test.
    MaterialInstance& call = *tinted->getMaterialInstance();

    // Parameter, argument, runtime code (0 set).
    const std::vector<std::tuple<std::string, std::shared_ptr<Data>, int>> cases = {
        {"amount", MDLFloat::create(0.75f), 0},
        {"amount", MDLCall::create(wobble->getDBName()), 0},
        {"amount", MDLInteger::create(1), -3},
        {"tint", MDLFloat::create(1.0f), -3},
        {"missing", MDLFloat::create(1.0f), -2},
        {"gain", MDLInteger::create(1), -3},
    };
    // The rows run in order on one call, so a row starts from what the previous one left. In this
    // table -3 goes with an argument of another type and -2 with a name the function does not
    // have.
    for (const auto& [parameter, argument, code] : cases) {
        // A new object for each row, so that a code from an earlier row cannot pass for this
        // one's.
        ArgumentRefusal refusal;
        EXPECT_EQ(call.setParameterValue(parameter, argument, &refusal), code == 0)
            << parameter << " " << argument->toString();
        EXPECT_EQ(refusal.code, code) << parameter << " " << argument->toString();
    }
    EXPECT_EQ(logged(setArgumentResultText(-3)), 0) << "a refusal is the caller's to tell";
    // A refused argument puts the default back.
    std::shared_ptr<Data> value;
    // The third row is the last to touch amount: 0.75 was set, then a call, then the integer was
    // refused. What remains is the default 0.5, not the call that was there before the refusal.
    value = call.getParameterValue("amount");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString(), "0.5");
}

TEST_F(DefinitionInstanceTest, ManagerReusesProxiesAndForgetsDeadOnes)
{
    // A manager of the test's own, so the exact name lists below hold just what is registered
    // here. DefinitionInstance::create registers its proxy with the context's manager instead.
    MaterialInstanceMgr manager(context);
    const auto look = material("mdl::inst::graphs::look");
    const auto hidden = material("mdl::inst::graphs::hidden_look");
    ASSERT_TRUE(look && hidden);

    auto proxy = manager.createMaterialInstance("slot", look);
    ASSERT_TRUE(proxy && proxy->getMaterialInstance());
    // Held so that the later comparison is with a living object and not with an address that could
    // have been reused.
    const auto first = proxy->getMaterialInstance();
    EXPECT_EQ(first->getDBName().rfind(look->getDBName() + "_", 0), 0u) << first->getDBName();
    int changes = 0;
    // The lambda counts through a reference to a local, so changes has to stay in scope for as
    // long as the proxy can emit.
    QObject::connect(proxy.get(), &MaterialInstanceProxy::signalMaterialInstanceChanged, [&changes] { ++changes; });

    EXPECT_EQ(manager.createMaterialInstance("slot", look), proxy);
    EXPECT_EQ(proxy->getMaterialInstance(), first);
    EXPECT_EQ(changes, 0) << "same definition, same instance";

    EXPECT_EQ(manager.createMaterialInstance("slot", hidden), proxy);
    EXPECT_EQ(proxy->getMaterialInstance()->getDefinitionDBName(), hidden->getDBName());
    // Another definition keeps the proxy but signals twice, so a listener must cope with finding
    // the proxy empty at the first signal.
    EXPECT_EQ(changes, 2) << "emptied, then filled";

    manager.releaseMaterialInstance("slot");
    EXPECT_FALSE(proxy->getMaterialInstance());
    // Release empties the proxy and leaves it registered while someone holds it, so the same name
    // still leads to the same object.
    EXPECT_EQ(manager.createMaterialInstance("slot", hidden), proxy);
    EXPECT_TRUE(proxy->getMaterialInstance()) << "a released proxy gets a new instance";

    const auto empty = manager.createMaterialInstance("blank", nullptr);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->getMaterialInstance());
    EXPECT_EQ(manager.getName(proxy), "slot");
    // A proxy that was never registered has no name, which is reported as an empty string.
    EXPECT_EQ(manager.getName(std::make_shared<MaterialInstanceProxy>()), "");

    // A definition instance's material under a name of its own.
    const auto instance = DefinitionInstance::create(context, look);
    const auto registered = manager.setMaterialInstance("from_instance", instance);
    // The manager takes over the existing instance rather than making a second one, so two proxies
    // now refer to the same object.
    EXPECT_EQ(registered->getMaterialInstance(), instance->getMaterialInstance());
    EXPECT_EQ(manager.getMaterialInstanceProxy("from_instance"), registered);

    manager.releaseProxy(proxy);
    EXPECT_EQ(manager.getMaterialInstanceProxy("slot"), proxy) << "release of a held proxy only";
    proxy.reset();
    // The test held the last strong reference; once it is reset the proxy is gone and its name no
    // longer resolves.
    EXPECT_FALSE(manager.getMaterialInstanceProxy("slot"));
    auto names = manager.getNames();
    // Sorted because the test depends on which names are present, not on their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blank", "from_instance"}));

    // Proxies that come and go by the hundred, past the registry's sweeps: their names are
    // forgotten, the live ones keep theirs, and a name that went can be taken again.
    for (int i = 0; i < 300; ++i)
        manager.createMaterialInstance("churn_" + std::to_string(i), nullptr).reset();
    names = manager.getNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blank", "from_instance"}));
    // churn_7 belonged to a proxy that has died. Taking the name again must give a live proxy
    // registered under it, with no stale entry in the way.
    const auto again = manager.createMaterialInstance("churn_7", nullptr);
    EXPECT_EQ(manager.getName(again), "churn_7");
    EXPECT_EQ(manager.getName(registered), "from_instance");
}

TEST_F(DefinitionInstanceTest, RenderableInstances)
{
    // The search path is added before load_module is called, because the module is resolved
    // through the configured paths. The result 0 means the path was accepted.
    ASSERT_EQ(runtime.context()->getMdlConfiguration()->add_mdl_path(
                  (VornikTest::dataDir() + "/../../resources/view3d/iray").c_str()),
              0);
    {
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            runtime.context()->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        // The block ends this guard before the definitions are looked up below.
        TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        ASSERT_GE(impexp->load_module(transaction.get(), "::zelk::base::core"), 0);
    }
    const auto floatFunction = function("mdl::inst::graphs::scale(float)");
    const auto look = material("mdl::inst::graphs::look");
    EXPECT_TRUE(definitionReturnsMaterial(context, look));
    EXPECT_FALSE(definitionReturnsMaterial(context, floatFunction));
    EXPECT_FALSE(definitionReturnsMaterial(context, nullptr));

    const auto lookInstance = DefinitionInstance::create(context, look);
    ASSERT_TRUE(lookInstance);
    EXPECT_EQ(DefinitionInstance::createRenderable(context, lookInstance), lookInstance) << "the very same object";
    EXPECT_EQ(createMaterialRootInstance(context, lookInstance->getMaterialInstance()), lookInstance->getMaterialInstance());

    const auto scaleInstance = DefinitionInstance::createWithArguments(context, floatFunction, {MDLFloat::create(1.0f)});
    ASSERT_TRUE(scaleInstance);
    // A float result cannot stand in for a material, so both routes give null instead of wrapping
    // the call.
    EXPECT_FALSE(DefinitionInstance::createRenderable(context, scaleInstance));
    EXPECT_FALSE(createMaterialRootInstance(context, scaleInstance->getMaterialInstance()));

    ASSERT_TRUE(material("mdl::zelk::base::core::material_root")) << "the root is there, unused for materials";
}

TEST_F(DefinitionInstanceTest, ArgumentsWithoutGapsFillOnlyOpenParameters)
{
    const std::shared_ptr<Definition> fileTexture = FunctionDefinitionMgr(context).getFunctionDefinition("mdl::base::file_texture");
    ASSERT_TRUE(fileTexture);
    // For each definition: the parameters that must be filled; none means no arguments at all.
    struct Case { std::shared_ptr<Definition> definition; std::vector<std::string> open; };
    const Case cases[] = {
        {function("mdl::inst::graphs::scale(float)"), {}},
        {function("mdl::inst::graphs::tinted(float,color,float)"), {}},
        {material("mdl::inst::graphs::look"), {}},
        {function("mdl::inst::graphs::scale(float,float)"), {"v", "w"}},
        // Open texture among defaulted parameters: only the texture is filled.
        {fileTexture, {"texture"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.definition);
        const std::string name = c.definition->getDBName();
        // The answer is in parameter order: a value where the definition has no default, null
        // where the default can stand. When nothing is open the list is empty rather than a row of
        // nulls.
        const auto arguments = argumentsWithoutGaps(context, *c.definition);
        if (c.open.empty()) {
            EXPECT_TRUE(arguments.empty()) << name;
            continue;
        }
        const auto instance = DefinitionInstance::createWithArguments(context, c.definition, arguments);
        ASSERT_TRUE(instance) << name;
        const auto parameters = instance->getParametersController();
        ASSERT_TRUE(parameters) << name << ": the filled arguments make an element";
        const ParameterTable& table = parameters->getParameterTable();
        // A list that is not empty has one slot per parameter, which is what lets arguments[i] be
        // matched with table[i]. The assertion also guards the indexing in the loop.
        ASSERT_EQ(arguments.size(), table.size()) << name;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const bool open = std::find(c.open.begin(), c.open.end(), table[i]->getName()) != c.open.end();
            // For scale(float,float) both slots are filled; for file_texture just the texture slot
            // is, and the other slots stay null.
            EXPECT_EQ(arguments[i] != nullptr, open) << name << " " << table[i]->getName();
            if (open && arguments[i]) {
                // The filler must have the parameter's own type, and the instance must read back
                // the same text, which shows that the argument reached the element.
                EXPECT_EQ(arguments[i]->getType()->getName(), table[i]->getType()->getName()) << name << " " << table[i]->getName();
                EXPECT_EQ(valueText(*instance, table[i]->getName()), arguments[i]->toString()) << name << " " << table[i]->getName();
            }
        }
    }
}

} // namespace
