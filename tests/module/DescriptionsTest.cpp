/*
 * Tests the descriptive classes of the module layer in memory: annotations, properties, plugins
 * with their link rules, signals, modules, graph definitions and widgets. Most tests build up
 * state step by step, so a check often depends on the calls before it and steps cannot be moved
 * freely. Signals are watched through counters, and the connection objects are kept in local
 * variables because dropping one ends its slot. TestModuleMgr answers file searches from a map, so
 * no module files need to exist on disk.
 */
#include "module/Annotations.h"
#include "module/CompoundValues.h"
#include "module/GraphDefinition.h"
#include "module/ModuleMgr.h"
#include "module/PluginDesc.h"
#include "module/PluginDescMgr.h"
#include "module/TypeMeta.h"
#include "module/WidgetDesc.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Zelk::Module;

TEST(DescriptionsTest, Annotations)
{
    AnnotationMap map;
    setDescription(map, "text");
    // An empty description removes the entry, which is why found turns false below. setAnnotation,
    // by contrast, stores an empty text as a real entry.
    setDescription(map, "");
    // Starts as true so that the check proves getAnnotation writes false and does not just leave
    // the flag alone.
    bool found = true;
    EXPECT_EQ(getAnnotation(map, "description", &found), "");
    EXPECT_FALSE(found);
    setAnnotation(map, "key", "");
    EXPECT_EQ(getAnnotation(map, "key", &found), "");
    EXPECT_TRUE(found);

    EXPECT_EQ(getColorSpace(map), ColorSpaceGammaCorrected);
    // The match is case-sensitive: "SRGB" is not recognised and falls back to 1, the same result
    // as for an empty text.
    for (const auto& [text, space] : {std::pair{"srgb", 2}, {"SRGB", 1}, {"linear", 0}, {"", 1}}) {
        setAnnotation(map, "colorSpace", text);
        EXPECT_EQ(getColorSpace(map), space) << text;
    }
    setColorSpace(map, 0);
    // A number without a known colour space is ignored, so the "linear" written by the call before
    // it stays.
    setColorSpace(map, 7);
    EXPECT_EQ(getAnnotation(map, "colorSpace"), "linear");

    setPinVisible(map, false);
    EXPECT_EQ(getAnnotation(map, "gui::pin_hidden"), "1");
    // The presence of the entry hides the pin, not its text: even "0" leaves it hidden. Making a
    // pin visible must therefore do away with the entry rather than rewrite it.
    setAnnotation(map, "gui::pin_hidden", "0");
    EXPECT_FALSE(isPinVisible(map));
    setPinVisible(map, true);
    EXPECT_TRUE(isPinVisible(map));
    setReadOnly(map, true);
    EXPECT_TRUE(isReadOnly(map));
    setVisible(map, false);
    EXPECT_FALSE(isVisible(map));

    setGroup(map, "g");
    EXPECT_EQ(getEffectiveGroup(map), "g");
    // An empty display group does not count, so the plain group still applies; only the non-empty
    // "d" below takes over.
    setAnnotation(map, "displayGroup", "");
    EXPECT_EQ(getEffectiveGroup(map), "g");
    setDisplayGroup(map, "d");
    EXPECT_EQ(getEffectiveGroup(map), "d");
}

TEST(DescriptionsTest, PropertyDescriptions)
{
    // A property without types becomes void. With several types, as below, the first one decides
    // both the type and the default value, while all of them stay accepted.
    const PropertyDesc none("p", std::vector<Type>{});
    EXPECT_EQ(none.type, Type(KindVoid));
    EXPECT_EQ(none.defaultValue.getType(), Type(KindVoid));
    const PropertyDesc multi("p", std::vector<Type>{Type(KindFloat), Type(KindInt)});
    EXPECT_EQ(multi.type, Type(KindFloat));
    EXPECT_EQ(multi.defaultValue, Value(0.0f));
    EXPECT_EQ(multi.acceptedTypes.types().size(), 2u);
    EXPECT_TRUE(PropertyDesc("c", Type(KindCustom)).defaultValue.isEmpty());

    PropertyDesc uniformInt("i", Type(KindInt, ModifierUniform));
    // A plain int fits a uniform int, so the modifier does not stand in the way. A null payload
    // fits only a property with an empty type.
    EXPECT_TRUE(uniformInt.isCompatibleValue(Value(3).data()));
    EXPECT_FALSE(uniformInt.isCompatibleValue(nullptr));
    EXPECT_TRUE(PropertyDesc("n", Type()).isCompatibleValue(nullptr));
    // A float does not fit, so the call changes nothing and the default keeps its uniform int
    // type.
    uniformInt.setDefaultValue(Value(1.0f).data());
    EXPECT_EQ(uniformInt.defaultValue.getType(), Type(KindInt, ModifierUniform));
    uniformInt.setDefaultValue(Value(4).data());
    EXPECT_EQ(uniformInt.defaultValue, Value(4));

    // A list length of 3 accepts exactly three elements; the length 0 used below stands for any
    // length.
    const PropertyDesc three("l", Type::makeList(Type(KindFloat), 3));
    EXPECT_EQ(three.elementDefaultValue, Value(0.0f));
    EXPECT_TRUE(three.isCompatibleValue(Value::makeDefault(Type::makeList(Type(KindFloat), 3)).data()));
    EXPECT_FALSE(three.isCompatibleValue(Value::makeDefault(Type::makeList(Type(KindFloat), 4)).data()));
    const PropertyDesc any("l", Type::makeList(Type(KindFloat), 0));
    EXPECT_TRUE(any.isCompatibleValue(Value::makeDefault(Type::makeList(Type(KindFloat), 4)).data()));

    PropertyDesc usage("name", Type(KindInt));
    EXPECT_EQ(usage.getUsageOrName(), "name");
    setUsage(usage.annotations.entries, "normal");
    EXPECT_EQ(usage.getUsageOrName(), "normal");
}

namespace {

// Gives the same answer for every pair of plugins, so the test sees only how several answers are
// combined into a decision.
class FixedRule final : public PluginLinkRule {
public:
    explicit FixedRule(int answer_) : answer(answer_) {}
    int check(const PluginDesc&, const std::string&, const PluginDesc&, const std::string&) const override { return answer; }
    int answer;
};

} // namespace

TEST(DescriptionsTest, PluginDescriptionsAndLinkRules)
{
    auto target = std::make_shared<PluginDesc>("::m::target", "compnode");
    auto source = std::make_shared<PluginDesc>("::m::source", "compnode");
    int changes = 0;
    // The connection has to stay in a variable, or the counter would stop at once.
    auto connection = target->inputsChanged.connect([&] { ++changes; });
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(target->addInput(std::make_shared<PropertyDesc>(name, Type(KindInt))));
    // Inserted at position 1, between a and b. Position 9 in the next call is past the end and
    // simply appends, which gives a d b c e.
    EXPECT_TRUE(target->addInput(std::make_shared<PropertyDesc>("d", Type(KindInt)), 1));
    EXPECT_TRUE(target->addInput(std::make_shared<PropertyDesc>("e", Type(KindInt)), 9));
    EXPECT_FALSE(target->addInput(std::make_shared<PropertyDesc>("a", Type(KindFloat))));
    // Five inputs were added. The second "a" was refused, raised no signal and left the type of
    // the first one alone.
    EXPECT_EQ(changes, 5);
    std::string order;
    for (const auto& p : target->inputs.ordered())
        order += p->name;
    EXPECT_EQ(order, "adbce");
    EXPECT_EQ(target->inputs.get("a")->type, Type(KindInt));
    EXPECT_TRUE(target->inputs.remove("d"));
    EXPECT_FALSE(target->inputs.remove("d"));
    EXPECT_EQ(target->inputs.ordered()[1]->name, "b");

    source->addOutput(std::make_shared<PropertyDesc>("i", Type(KindInt)));
    source->addOutput(std::make_shared<PropertyDesc>("f", Type(KindFloat)));
    // With no rules set, the types decide: int to int is allowed, float to int is not.
    EXPECT_TRUE(target->canLink("a", *source, "i"));
    EXPECT_FALSE(target->canLink("a", *source, "f"));
    EXPECT_FALSE(target->canLink("missing", *source, "i"));

    auto& rules = *target->linkRules;
    // An answer of 1 allows the link and outweighs the 0 beside it, even though the types differ.
    // A lone 0 refuses, even for equal types.
    rules.setRules("a", {std::make_shared<FixedRule>(0), std::make_shared<FixedRule>(1)});
    EXPECT_TRUE(target->canLink("a", *source, "f"));
    rules.setRules("a", {std::make_shared<FixedRule>(0)});
    EXPECT_FALSE(target->canLink("a", *source, "i"));
    // An answer of 2 leaves the decision to the types, so int passes and float does not.
    rules.setRules("a", {std::make_shared<FixedRule>(2)});
    EXPECT_TRUE(target->canLink("a", *source, "i"));
    EXPECT_FALSE(target->canLink("a", *source, "f"));
    // Asking for the rules of an input has an effect: b now has an empty rule list, and with that
    // even int to int is refused. Input a, before any rules were touched, was judged by its types.
    rules.getRules("b");
    EXPECT_FALSE(target->canLink("b", *source, "i"));
    rules.addRule("b", std::make_shared<FixedRule>(1));
    EXPECT_TRUE(target->canLink("b", *source, "f"));
}

TEST(DescriptionsTest, SignalConnectionsBelongToTheirOwners)
{
    Signal<> signal;
    std::string calls;
    auto a = signal.connect([&] { calls += 'A'; });
    // Declared before b because the slot of b captures it by reference, and filled only
    // afterwards, so that its slot comes later in the emission.
    std::shared_ptr<Signal<>::Connection> c;
    auto b = signal.connect([&] {
        calls += 'B';
        c.reset(); // a later connection dropped during the emission is skipped
    });
    c = signal.connect([&] { calls += 'C'; });
    signal.emitSignal();
    EXPECT_EQ(calls, "AB");
    // The dropped connection is gone from the signal too, leaving those of a and b.
    EXPECT_EQ(signal.entryCount(), 2u);

    // A slot may drop its own connection, and may emit again on the same thread.
    calls.clear();
    int depth = 0;
    // The assignment drops the old connection, so no more 'A' is written. The outer emission calls
    // the new slot at depth 0, which emits again; the inner call sees depth 1 and stops there. B
    // runs once in each emission, which gives "BB".
    a = signal.connect([&] {
        if (depth++ == 0)
            signal.emitSignal();
        // Runs first in the inner call, while the outer call of the same slot is still active. The
        // second reset then finds an empty pointer and does nothing.
        a.reset();
    });
    signal.emitSignal();
    EXPECT_EQ(calls, "BB");
    signal.emitSignal();
    EXPECT_EQ(calls, "BBB");

    Signal<int> throwing;
    int after = 0;
    auto t1 = throwing.connect([](int) { throw std::runtime_error("slot"); });
    auto t2 = throwing.connect([&](int) { ++after; });
    // The exception leaves emitSignal and the slots after the throwing one are not called, so
    // after stays 0.
    EXPECT_THROW(throwing.emitSignal(1), std::runtime_error);
    EXPECT_EQ(after, 0);

    int tracked = 0;
    {
        // The tracker owns its connections, so the end of this block disconnects the slot and the
        // second emission no longer counts.
        SignalTracker tracker;
        tracker.connect(signal, [&] { ++tracked; });
        signal.emitSignal();
    }
    signal.emitSignal();
    EXPECT_EQ(tracked, 1);
}

namespace {

class TestModuleMgr final : public ModuleMgr {
public:
    int created = 0;
    std::map<std::string, std::vector<std::string>> files;

    using ModuleMgr::ModuleMgr;

protected:
    // Counts the modules made, which lets the tests tell a newly loaded module from one that was
    // already known.
    std::shared_ptr<Module> createModule(const std::string& name, const std::string& path) override
    {
        ++created;
        return std::make_shared<CustomModule>(name, path);
    }
    // A folder missing from the map yields an empty list, as operator[] creates the entry.
    std::vector<std::string> findModuleFiles(const std::string& folder) override { return files[folder]; }
    // Adds only the leading "::". Cutting the extension and turning the path into a name with "::"
    // between its parts is left to the base class.
    std::string toModuleName(const std::string& relative) const override { return "::" + relative; }
};

// The using declaration makes setModuleMgr public, so that the tests can attach and exchange
// managers.
class TestGraphDefinition final : public GraphDefinition {
public:
    using GraphDefinition::GraphDefinition;
    using GraphDefinition::setModuleMgr;
};

} // namespace

TEST(DescriptionsTest, ModuleManager)
{
    auto mgr = std::make_shared<TestModuleMgr>();
    int added = 0;
    int removed = 0;
    auto onAdd = mgr->moduleAdded.connect([&](const std::shared_ptr<Module>&) { ++added; });
    auto onRemove = mgr->moduleRemoved.connect([&](const std::shared_ptr<Module>&) { ++removed; });

    // "/library/c.mdl" begins with the same letters as "/lib" but lies outside that folder. It
    // gets no short name and is found under its full path.
    mgr->files["/lib"] = {"/lib/nodes/blend.mdl", "/lib/a.mdl", "/library/c.mdl"};
    mgr->files["/lib/x"] = {"/lib/x/b.mdl"};
    // Naming a folder twice is no error; it is kept once, hence the two search paths.
    EXPECT_TRUE(mgr->addSearchPaths({"/lib", "/lib/x", "/lib"}));
    EXPECT_EQ(mgr->searchPaths().size(), 2u);
    EXPECT_FALSE(mgr->findModule("::nodes::blend").expired());
    EXPECT_FALSE(mgr->findModule("::x::b").expired()); // named from the first matching folder
    EXPECT_FALSE(mgr->findModule("/library/c.mdl").expired());
    // One each for blend, a, c and b. Loading a known file or adding a known folder again, as
    // below, creates nothing.
    EXPECT_EQ(mgr->created, 4);
    mgr->loadModule("/lib/nodes/blend.mdl");
    EXPECT_EQ(mgr->created, 4);
    EXPECT_TRUE(mgr->addSearchPath("/lib"));
    EXPECT_EQ(mgr->created, 4);
    // The name ends at the last dot of the path. With ".mdl" present that is the extension; in the
    // next line the last dot belongs to the folder base.old, so everything from there on is
    // dropped and "::base" is left.
    EXPECT_EQ(mgr->moduleNameFromPath("/lib/base.old/mix.mdl"), "::base.old::mix");
    EXPECT_EQ(mgr->moduleNameFromPath("/lib/base.old/mix"), "::base");

    auto module = mgr->findModule("::nodes::blend").lock();
    auto desc = std::make_shared<PluginDesc>("::nodes::blend::mix", "compnode");
    module->getPluginDescMgr()->addPluginDesc(desc);
    EXPECT_EQ(mgr->getPluginDesc("::nodes::blend::mix"), desc);
    EXPECT_EQ(mgr->getModule(desc), module);
    // A plugin is found by its full name only, since the part in front tells which module to ask.
    EXPECT_FALSE(mgr->getPluginDesc("mix"));
    EXPECT_FALSE(mgr->getPluginDesc("::nowhere::mix"));

    // A module name can be taken once, and an empty name not at all; the path plays no part in
    // this.
    EXPECT_FALSE(mgr->addModule(std::make_shared<CustomModule>("::nodes::blend", "")));
    EXPECT_FALSE(mgr->addModule(std::make_shared<CustomModule>("", "")));
    int visits = 0;
    // Returning false ends the walk: on the first call visits becomes 1, and 1 < 1 is false.
    mgr->forAllModules([&](const std::weak_ptr<Module>&) { return ++visits < 1; });
    EXPECT_EQ(visits, 1);

    // Takes along every module below the folder: a, blend and also x::b, although "/lib/x" was
    // added as a path of its own. The module under "/library" stays. That makes the three removals
    // counted below.
    EXPECT_TRUE(mgr->removeSearchPath("/lib"));
    EXPECT_FALSE(mgr->removeSearchPath("/lib"));
    EXPECT_TRUE(mgr->findModule("::a").expired());
    EXPECT_TRUE(mgr->findModule("::x::b").expired());
    EXPECT_FALSE(mgr->findModule("/library/c.mdl").expired());
    EXPECT_EQ(added, 4);
    EXPECT_EQ(removed, 3);
    // Removal goes by name: a different object with another path but the same name is enough.
    EXPECT_TRUE(mgr->removeModule(std::make_shared<CustomModule>("/library/c.mdl", "elsewhere")));
    EXPECT_FALSE(mgr->removeModule(nullptr));
}

TEST(DescriptionsTest, GraphDefinitionsFollowTheirManager)
{
    TestGraphDefinition definition("mdl_graph");
    // Without a manager, a definition has nothing to search and nowhere to add, so both calls fail
    // quietly.
    EXPECT_FALSE(definition.hasPluginDesc("::a::n"));
    EXPECT_FALSE(definition.addPluginDesc(std::make_shared<PluginDesc>("::a::n", "x")));
    EXPECT_EQ(definition.getDisplayName(), "mdl_graph");
    definition.setDisplayName("Shown");
    EXPECT_EQ(definition.getDisplayName(), "Shown");
    // An empty display name brings back the definition's own name.
    definition.setDisplayName("");
    EXPECT_EQ(definition.getDisplayName(), "mdl_graph");
    definition.setIconFilePath(1, "icon.svg");
    // An index without an icon slot is ignored, and reading it gives an empty path.
    definition.setIconFilePath(2, "ignored");
    EXPECT_EQ(definition.getIconFilePath(1), "icon.svg");
    EXPECT_EQ(definition.getIconFilePath(2), "");

    auto mgr = std::make_shared<TestModuleMgr>();
    auto custom = std::make_shared<CustomModule>("::a", "");
    // The module is in the manager before the definition gets it, so the definition has to take up
    // modules that already exist.
    mgr->addModule(custom);
    definition.setModuleMgr(mgr);
    int added = 0;
    int removed = 0;
    auto onAdd = definition.pluginDescAdded.connect([&](const std::shared_ptr<PluginDesc>&) { ++added; });
    auto onRemove = definition.pluginDescRemoved.connect([&](const std::shared_ptr<PluginDesc>&) { ++removed; });
    auto desc = std::make_shared<PluginDesc>("::a::n", "x");
    // The new description goes to the module named in front of it, "::a". That is why "::b::n" is
    // refused below: the manager has no such module.
    EXPECT_TRUE(definition.addPluginDesc(desc));
    EXPECT_FALSE(definition.addPluginDesc(desc));
    EXPECT_FALSE(definition.addPluginDesc(std::make_shared<PluginDesc>("::b::n", "x")));
    EXPECT_TRUE(definition.hasPluginDesc("::a::n"));
    // Added directly to the module, past the definition, yet still reported by it. This makes the
    // second of the two additions counted below.
    custom->getPluginDescMgr()->addPluginDesc(std::make_shared<PluginDesc>("::a::m", "x"));
    int visits = 0;
    definition.forAllAvailablePluginDescs([&](const std::shared_ptr<PluginDesc>&) { return ++visits < 1; });
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(definition.removePluginDesc("::a::n"));
    EXPECT_FALSE(definition.removePluginDesc("::a::n"));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(removed, 1);

    // After the change of manager the definition no longer listens to the old one: neither the
    // exchange nor the later removal of "::a::m" raises the count.
    definition.setModuleMgr(std::make_shared<TestModuleMgr>());
    custom->getPluginDescMgr()->removePluginDesc("::a::m");
    EXPECT_EQ(removed, 1);
}

TEST(DescriptionsTest, WidgetRegistry)
{
    const WidgetDescMgr& registry = WidgetDescMgr::instance();
    // Joins the names in the order the registry gives them, each followed by a space, so the
    // expected strings end with one.
    auto names = [&](const Type& type) {
        std::string text;
        for (const auto& desc : registry.getWidgetDescList(type))
            text += desc->getName() + " ";
        return text;
    };
    EXPECT_EQ(names(Type(KindFloat)), "angle_float color_lum_float slider_float ");
    EXPECT_EQ(names(Type(KindBool)), "checkbox_bool pushbutton_bool ");
    EXPECT_EQ(names(Type(KindString)), "color_space multiline_text path_expression singleline_text url ");
    EXPECT_EQ(names(Type(KindFloat3)), "color_rgb_float slider_float3 ");
    EXPECT_EQ(names(Type(KindColorRGB)), "color_rgb_float ");
    EXPECT_EQ(names(Type()), "");
    // The modifier counts in this lookup: the float widgets are not offered for a uniform float.
    EXPECT_EQ(names(Type(KindFloat, ModifierUniform)), "");

    auto mode = std::make_shared<EnumDesc>("Mode");
    // Enums are treated differently: a uniform enum does find its widget. The type that widget
    // reports has no modifier but refers to the very description that was passed in.
    const auto enumWidgets = registry.getWidgetDescList(Type::fromEnumDesc(mode, ModifierUniform));
    ASSERT_EQ(enumWidgets.size(), 1u);
    EXPECT_EQ(enumWidgets[0]->getTypes().front(), Type::fromEnumDesc(mode));
    EXPECT_EQ(enumWidgets[0]->getTypes().front().getEnumDesc(), mode);

    EXPECT_EQ(registry.getDefaultWidgetDesc(Type(KindBool))->getName(), "pushbutton_bool");
    EXPECT_EQ(registry.getDefaultWidgetDesc(Type(KindString))->getName(), "singleline_text");
    // An enum has a widget but no default one, so callers have to be ready for null here.
    EXPECT_FALSE(registry.getDefaultWidgetDesc(Type::fromEnumDesc(mode)));
    EXPECT_FALSE(registry.getDefaultWidgetDesc(Type(KindFloat, ModifierUniform)));
    // Without an enum type to work from, the combo box is made for a placeholder description named
    // "dummy".
    EXPECT_EQ(registry.getWidgetDesc("combobox_enum", Type())->getTypes().front().getEnumDesc()->name, "dummy");
    EXPECT_FALSE(registry.getWidgetDesc("nothing", Type(KindFloat)));

    // A new registry already contains the built-in widgets, so adding the float slider again is
    // refused as a duplicate.
    WidgetDescMgr local;
    EXPECT_FALSE(local.addWidgetDesc(std::make_shared<WidgetDescSliderFloat>()));
    // Both calls are refused, and the default for float is still the slider afterwards. The second
    // one names a widget that does not exist.
    EXPECT_FALSE(local.setDefaultWidgetDesc(Type(KindFloat), "angle_float"));
    EXPECT_FALSE(local.setDefaultWidgetDesc(Type(KindMatrix3f), "nothing"));
    EXPECT_EQ(local.getDefaultWidgetDesc(Type(KindFloat))->getName(), "slider_float");
    int visits = 0;
    // Returning false after the first widget stops the walk, so pushbutton_bool is never reached.
    local.forAllWidgetDescs(Type(KindBool), [&](const WidgetDescMgr::WidgetDescPtr& d) {
        EXPECT_EQ(d->getName(), "checkbox_bool");
        return ++visits < 1;
    });
    EXPECT_EQ(visits, 1);
}
