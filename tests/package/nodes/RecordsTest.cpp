// Building blocks of the descriptions: value lists, parameter sets, input lists, the
// registration rules of the libraries and the static variables of function graphs.

#include "DescriptionText.h"

#include "package/nodes/FilterTable.h"
#include "package/nodes/Filters.h"
#include "package/nodes/functions/Functions.h"
#include "package/nodes/functions/StaticVariables.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData::Desc;

// An entry appended without a number takes the previous value plus one, and the first takes 0.
// With an explicit 5 in third place the last entry becomes 6, where counting positions would have
// given 3.
TEST(ValueLists, AutomaticValuesFollowThePreviousEntry)
{
    ValueList list = appendValue({}, "A", "", "a");
    list = appendValue(list, "B", "", "b", ValueListEntry::DefaultChoice);
    // Kept from before the explicit value, so that a change made through shared storage would show
    // up in its size.
    const ValueList beforeExplicit = list;
    list = appendValue(list, "C", "", "c", 0, 5);
    list = appendValue(list, "D", "", "d");
    // The asterisk in this text marks the entry that carries DefaultChoice, here b.
    EXPECT_EQ(NodesTest::choicesText(list), "a=0 b=1* c=5 d=6");
    // Appending leaves the list it started from as it was.
    EXPECT_EQ(beforeExplicit.size(), 2u);
}

// Common and Main sets ignore the name they are given and take a fixed one, while the other two
// kinds keep theirs. All four cases pass the same name, so a difference can come from the kind
// alone.
TEST(ParameterSets, KindsNameTheCommonAndMainSets)
{
    const struct
    {
        int kind;
        const char* name;
    } cases[] = {{ParametersSet::Common, "__common__"},
                 {ParametersSet::Main, "__main__"},
                 {ParametersSet::ArrayCell, "Filters_parameters"},
                 {ParametersSet::FxMapNode, "Filters_parameters"}};
    for (const auto& c : cases) {
        const ParametersSet set(c.kind, "Filters_parameters", "Label", "Description", 3, "group");
        EXPECT_EQ(set.name(), c.name) << c.kind;
        EXPECT_EQ(set.kind(), c.kind);
        EXPECT_EQ(set.flags(), 3);
        EXPECT_EQ(set.group(), "group");
    }
}

// Rows one and three are inputs with 0x20 among their flags, and the later one wins. The value row
// has 0x20 too but is no image input, and the repeated input1 lacks it, so being last does not
// help it.
TEST(ParameterSets, PrimaryInputIsTheLastQualifyingImageInput)
{
    const Table::Param rows[] = {
        {"input1", "Input 1", 0x1, Table::In, 0x21, Table::none, {}, {}, "first"},
        {"value", "Value", 0x100, Table::Val, 0x20, Table::floats(1.0f), {}, {}, "not an image"},
        {"input2", "Input 2", 0x2, Table::In, 0x20, Table::none, {}, {}, "second"},
        {"input1", "Again", 0x3, Table::In, 0, Table::none, {}, {}, "repeated identifier"},
    };
    const auto set = Table::buildSet(Table::Set{ParametersSet::Main, "", "", "", 0, "", {rows}});
    // The repeated identifier is kept as a fourth parameter, yet a search returns the first match,
    // labelled Input 1 and not Again.
    ASSERT_EQ(set->parameters().size(), 4u);
    EXPECT_EQ(set->distinguishedParameter()->identifier, "input2");
    EXPECT_EQ(set->find("input1")->label, "Input 1");
}

// Both branches grow from the same start list, which must still hold one entry afterwards. If
// with() changed its own object, right would also contain b.
TEST(InputLists, WithCopiesAndAppends)
{
    const InputInfos start = InputInfos().with("a", 0x20000, "A");
    const InputInfos left = start.with("b", 0x20000, "B");
    const InputInfos right = start.with("c", 4);
    EXPECT_EQ(start.size(), 1u);
    EXPECT_EQ(NodesTest::inputsText(left), "a:20000:A;b:20000:B");
    EXPECT_EQ(NodesTest::inputsText(right), "a:20000:A;c:4:");

    // The third argument selects the form: a text is the label, a number is the flags and leaves
    // the label empty. The second x does not replace the first, so find still returns type 1.
    const InputInfos forms = InputInfos()
                                 .with("x", 1, "Label", "Help")
                                 .with("y", 2, 7)
                                 .with("z", 4, "Label", 9)
                                 .with("x", 8, "Second");
    EXPECT_EQ(forms[0].description, "Help");
    EXPECT_EQ(forms[1].flags, 7);
    EXPECT_TRUE(forms[1].label.empty());
    EXPECT_EQ(forms[2].flags, 9);
    EXPECT_EQ(forms[2].label, "Label");
    EXPECT_EQ(forms.find("x")->type, 1u);
    EXPECT_EQ(forms.find("w"), nullptr);
}

// Identifier and kind are separate keys, each held by whichever function claimed it first. A
// function that loses one key can still win the other: sameIdentifier loses add but is found as
// FUNCTION_SUB.
TEST(FunctionRegistration, FirstRegistrationKeepsEachKey)
{
    Functions library{Functions::Empty{}};
    EXPECT_EQ(library.getFunction(FUNCTION_ADD), nullptr);
    EXPECT_EQ(library.getFunctionByIdentifier("add"), nullptr);

    const auto make = [](const char* identifier, FunctionsEnum kind) {
        auto function = std::make_shared<Function>();
        function->identifier = identifier;
        function->typeId = kind;
        return function;
    };
    const auto first = make("add", FUNCTION_ADD);
    const auto sameIdentifier = make("add", FUNCTION_SUB);
    const auto sameKind = make("plus", FUNCTION_ADD);
    library.add(first);
    library.add(sameIdentifier);
    library.add(sameKind);
    // Adding the same object again changes no lookup, but the list records every call, so first
    // appears at both ends of the expected order.
    library.add(first);

    EXPECT_EQ(library.getFunctionByIdentifier("add"), first);
    EXPECT_EQ(library.getFunctionByIdentifier("plus"), sameKind);
    EXPECT_EQ(library.getFunction(FUNCTION_ADD), first);
    EXPECT_EQ(library.getFunction(FUNCTION_SUB), sameIdentifier);
    const std::vector<std::shared_ptr<Function>> order = {first, sameIdentifier, sameKind, first};
    EXPECT_EQ(library.functionList(), order);
}

// The library already holds the built-in filters, so the impostor cannot take the identifier blur
// but does get the unused id 99. Hidden filters stay reachable by identifier and are left out of
// the visible set until hidden ones are shown.
TEST(FilterRegistration, FirstRegistrationKeepsEachKeyAndHiddenKindsStayUnlisted)
{
    Filters library;
    auto impostor = std::make_shared<Filter>("blur", 99, 0x3, 0, "Other", "Oth", "");
    library.add(impostor);
    EXPECT_EQ(library.getFilterByIdentifier("blur")->typeId, BLUR);
    EXPECT_EQ(library.getFilter(static_cast<FiltersEnum>(99)), impostor);

    auto hidden = std::make_shared<Filter>("secret", 98, 0x3, Filter::Hidden, "Secret", "Sec", "");
    library.add(hidden);
    EXPECT_EQ(library.getFilterByIdentifier("secret"), hidden);
    EXPECT_EQ(library.getVisibleFilters().byIdentifier.count("secret"), 0u);
    library.setShowHidden(true);
    EXPECT_EQ(library.getVisibleFilters().byIdentifier.count("secret"), 1u);
}

TEST(StaticVariables, LookupsByNameAndSlot)
{
    const StaticVariables& table = StaticVariables::instance();
    EXPECT_EQ(&table, &StaticVariables::instance());
    ASSERT_EQ(table.variables().size(), 13u);

    const struct
    {
        const char* name;
        int type;
        // A bit mask of places: 6 is 2 + 4, so $pos belongs to two of them.
        int contexts;
        int slot;
    } found[] = {{"$pos", 0x200, 6, 8}, {"$inheritedsizelog2", 0x20, 8, 0}, {"$time", 0x100, 1, 0}};
    for (const auto& c : found) {
        const auto* variable = table.findByName(c.name);
        ASSERT_NE(variable, nullptr) << c.name;
        EXPECT_EQ(variable->type, c.type) << c.name;
        EXPECT_EQ(variable->contexts, c.contexts) << c.name;
        EXPECT_EQ(variable->slot, c.slot) << c.name;
    }
    EXPECT_EQ(table.findByName("$randomseed"), nullptr);
    EXPECT_EQ(table.findByName("$POS"), nullptr);

    // Two variables above have slot 0, and the slot lookup returns $time, not $inheritedsizelog2.
    const std::pair<int, const char*> slotNames[] = {{0, "$time"}, {12, "$depth"}, {8, "$pos"}};
    for (const auto& [slot, name] : slotNames)
        EXPECT_EQ(table.findBySlot(slot)->name, name) << slot;
    EXPECT_EQ(table.findBySlot(2), nullptr);
}

// A variable is listed when its contexts share a bit with the mask. $pos has 6, so it is missing
// for 1 but appears for 3 through bit 2 and for 5 through bit 4. The joined text also fixes the
// order.
TEST(StaticVariables, ReadableVariablesFollowThePlace)
{
    const auto names = [](int mask) {
        std::string text;
        for (const auto* variable : StaticVariables::instance().readableIn(mask))
            text += (text.empty() ? "" : " ") + variable->name;
        return text;
    };
    const std::string plain = "$time $size $sizelog2 $normalformat $uvtile $tiling $pixelratio $physicalsize";
    EXPECT_EQ(names(1), plain);
    EXPECT_EQ(names(3), plain + " $depth $depthpow2 $number $pos");
    EXPECT_EQ(names(5), plain + " $pos");
}
