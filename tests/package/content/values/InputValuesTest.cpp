// Graph-input defaults and preset-input values as boost::any, with spot colours.

#include "tests/package/content/EditTestSupport.h"

#include "package/content/values/ColorValue.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/GraphInputDefaultValue.h"
#include "package/content/values/PresetInputValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::BaseObject;
using Zelk::Data::ModificationContext;
using I1 = Zelk::Data::Vec<int, 1>;
using I2 = Zelk::Data::Vec<int, 2>;
using F1 = Zelk::Data::Vec<float, 1>;
using F3 = Zelk::Data::Vec<float, 3>;
using F4 = Zelk::Data::Vec<float, 4>;
using Colour3 = Zelk::Data::Color<F3>;
using Colour4 = Zelk::Data::Color<F4>;

namespace {

// The pointer form of any_cast gives null for an empty any or another type instead of throwing.
// The type must match exactly: an unsigned int is not found as an int, nor an int as a Vec<int,
// 1>.
template <class T>
bool holds(const boost::any& value, const T& expected)
{
    const T* held = boost::any_cast<T>(&value);
    return held && *held == expected;
}

// Passes only when the any holds a Color<V>; a plain V with the same components fails, which is
// how the tests tell a colour from a vector.
template <class V>
bool holdsColour(const boost::any& value, const V& components, unsigned int book, const std::string& id)
{
    const auto* held = boost::any_cast<Zelk::Data::Color<V>>(&value);
    return held && held->value == components && held->spotColorBookId == book && held->spotColorId == id;
}

// The type of the value is hidden behind boost::any and std::function, so cases with different
// held types fit in one array.
struct RoundTrip
{
    unsigned int code;
    boost::any value;
    std::function<bool(const boost::any&)> readBack;
};

// The lambda keeps its own copy of the value, typed as T, to compare with what is read. T is
// deduced from the argument, so text has to be passed as std::string; a bare literal would deduce
// a char array.
template <class T>
RoundTrip roundTrip(unsigned int code, const T& value)
{
    return {code, value, [value](const boost::any& read) { return holds(read, value); }};
}

// Gives each test a graph inside a live package, so that default values can be set both directly
// and through modify(), which returns a command that can be undone.
struct GraphInputs : ::testing::Test
{
    GraphInputs()
    {
        graph = new Graph;
        live.package->content.pushBackWithoutHistory(graph);
    }
    // All inputs get the same identifier and the same last argument, so the tests work with the
    // returned reference and do not look inputs up.
    ParamInput& input(unsigned int type)
    {
        auto* made = createParamInput(QStringLiteral("in"), type, false, 1);
        graph->paraminputs.pushBackWithoutHistory(made);
        return *made;
    }
    // The lambda returns true even when the setter refuses the value, so the modification itself
    // counts as successful and whatever the setter changed before refusing stays. The setter's own
    // answer travels out through result.
    bool set(ParamInput& target, const boost::any& value)
    {
        bool result = false;
        modify([&](ModificationContext& context) {
            result = setParamInputDefaultValue(context, target, value);
            return true;
        });
        return result;
    }
    static void setSpot(SpotColorInfo& spot, unsigned int book, const std::string& id)
    {
        spot.spotColorBookId.setValueWithoutHistory(book);
        spot.spotColorId.setValueWithoutHistory(id);
    }

    LivePackage live;
    Graph* graph;
};

using PresetInputs = GraphInputs;

TEST_F(GraphInputs, EveryTypeCodeRoundTripsItsHeldType)
{
    // A held type does not identify its code: 1 and 2048 both take F4, 2 and 256 both take F1, and
    // 0x4000 and 0x8000 both take std::string.
    const RoundTrip cases[] = {
        roundTrip(1, F4{{1, 0.5f, 0, 1}}), roundTrip(2, F1{{0.25f}}),
        roundTrip(4, true),                roundTrip(16, I1{{-3}}),
        roundTrip(32, I2{{1, 2}}),         roundTrip(64, Zelk::Data::Vec<int, 3>{{1, 2, 3}}),
        roundTrip(128, Zelk::Data::Vec<int, 4>{{1, 2, 3, 4}}),
        roundTrip(256, F1{{2}}),           roundTrip(512, Zelk::Data::Vec<float, 2>{{1, 2}}),
        roundTrip(1024, F3{{1, 2, 3}}),    roundTrip(2048, F4{{1, 2, 3, 4}}),
        roundTrip(0x4000, std::string("text")), roundTrip(0x8000, std::string("dir/file.png")),
    };
    for (const RoundTrip& c : cases) {
        ParamInput& recorded = input(c.code);
        EXPECT_TRUE(set(recorded, c.value)) << c.code;
        EXPECT_TRUE(c.readBack(paramInputDefaultValueToAny(recorded))) << c.code;
        // A second input keeps the overload without a context from passing merely because the
        // recorded one already stored the value.
        ParamInput& direct = input(c.code);
        EXPECT_TRUE(setParamInputDefaultValue(direct, c.value)) << c.code;
        EXPECT_TRUE(c.readBack(paramInputDefaultValueToAny(direct))) << c.code;
    }
    // COLOR holds four floats, so its colour form is refused.
    EXPECT_FALSE(set(input(1), Colour4{}));
}

TEST_F(GraphInputs, RefusedValuesAndCodes)
{
    ParamInput& integer = input(16);
    EXPECT_FALSE(set(integer, 5u)); // only Vec<int, 1>
    EXPECT_FALSE(set(integer, boost::any()));
    EXPECT_FALSE(integer.defaultValue.isDefined());

    ParamInput& unknown = input(4096);
    EXPECT_FALSE(set(unknown, true));
    // An unknown code reads as the bool false, not as an empty any, so a non-empty result does not
    // prove that a value was stored.
    EXPECT_TRUE(holds(paramInputDefaultValueToAny(unknown), false));

    // A constant read from a file under another class is not recognised.
    integer.defaultValue.setValueWithoutHistory(new ConstantValueInt32);
    EXPECT_TRUE(paramInputDefaultValueToAny(integer).empty());
}

TEST_F(GraphInputs, AColourOfTheSameComponentsChangesOnlyTheSpotColour)
{
    ParamInput& colour = input(1024);
    setParamInputDefaultValue(colour, F3{{1, 0, 0}});
    // The address of the constant shows later whether it was kept or replaced.
    const BaseObject* constant = colour.defaultValue.value();

    auto command = modify([&](ModificationContext& context) {
        return setParamInputDefaultValue(context, colour, Colour3{{{1, 0, 0}}, 5, "PANTONE 100"});
    });
    // The components equal the stored 1, 0, 0, so the constant object stays and only the book id
    // and the spot id are recorded as changes.
    EXPECT_EQ(colour.defaultValue.value(), constant);
    EXPECT_EQ(colour.spotColorInfo.spotColorBookId.value(), 5u);
    EXPECT_TRUE(holdsColour(paramInputDefaultValueToAny(colour), F3{{1, 0, 0}}, 5, "PANTONE 100"));
    command->undo();
    EXPECT_EQ(colour.spotColorInfo.spotColorBookId.value(), 0u);
    EXPECT_EQ(colour.spotColorInfo.spotColorId.value(), "");

    // A plain vector drops the spot colour.
    command->redo();
    // The redo before this matters: without it the book id would already be 0 and there would be
    // nothing to drop.
    EXPECT_TRUE(set(colour, F3{{0, 1, 0}}));
    EXPECT_EQ(colour.spotColorInfo.spotColorBookId.value(), 0u);
    EXPECT_TRUE(holds(paramInputDefaultValueToAny(colour), F3{{0, 1, 0}}));

    // With a book id but no constant there is no value, not a plain vector.
    setSpot(colour.spotColorInfo, 3, "");
    colour.defaultValue.setValueWithoutHistory(nullptr);
    EXPECT_TRUE(paramInputDefaultValueToAny(colour).empty());
    colour.defaultValue.setValueWithoutHistory(new ConstantValueFloat3);
    // A non-zero book id is enough to make the result a colour, even with an empty spot id. A new
    // constant reads as zero components.
    EXPECT_TRUE(holdsColour(paramInputDefaultValueToAny(colour), F3{}, 3, ""));
}

TEST_F(GraphInputs, ARefusedValueDropsTheSpotColourUnlessTheModificationFails)
{
    ParamInput& colour = input(2048);
    setParamInputDefaultValue(colour, Colour4{{{1, 1, 1, 1}}, 4, "id"});
    // Starts as true so that the check after modify() also proves that the setter ran and refused.
    bool result = true;
    modify([&](ModificationContext& context) {
        // Code 2048 takes four components, so Colour3 is refused, but the spot colour has already
        // been reset by then. Returning false from the lambda makes modify() undo that reset; a
        // lambda returning true, as in set(), would keep it.
        result = setParamInputDefaultValue(context, colour, Colour3{});
        EXPECT_EQ(colour.spotColorInfo.spotColorBookId.value(), 0u);
        return result;
    });
    EXPECT_FALSE(result);
    // The failed modification was rolled back.
    EXPECT_EQ(colour.spotColorInfo.spotColorBookId.value(), 4u);
    EXPECT_EQ(colour.spotColorInfo.spotColorId.value(), "id");
}

TEST_F(GraphInputs, EqualValuesStayOnlyInTheRecordedForm)
{
    ParamInput& value = input(512);
    const Zelk::Data::Vec<float, 2> stored{{1, 2}};
    setParamInputDefaultValue(value, stored);
    // The recorded form compares first and leaves an equal constant in place; the direct form
    // installs a new one without regard to equality.
    const BaseObject* constant = value.defaultValue.value();
    EXPECT_TRUE(set(value, stored));
    EXPECT_EQ(value.defaultValue.value(), constant);
    EXPECT_TRUE(setParamInputDefaultValue(value, stored));
    EXPECT_NE(value.defaultValue.value(), constant);

    // NaN never equals, so the recorded form replaces it.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    setParamInputDefaultValue(value, Zelk::Data::Vec<float, 2>{{notANumber, 0}});
    constant = value.defaultValue.value();
    EXPECT_TRUE(set(value, Zelk::Data::Vec<float, 2>{{notANumber, 0}}));
    EXPECT_NE(value.defaultValue.value(), constant);
}

TEST(PresetInputValues, TypeCodesAndSpotColours)
{
    PresetInput colour;
    // The type has to be set before the value, because the setter chooses the accepted held types
    // by it.
    colour.type.setValueWithoutHistory(1024);
    EXPECT_TRUE(setPresetInputValue(colour, Colour3{{{0.5f, 0, 1}}, 7, "spot"}));
    EXPECT_TRUE(holdsColour(presetInputValueToAny(colour), F3{{0.5f, 0, 1}}, 7, "spot"));
    EXPECT_TRUE(setPresetInputValue(colour, F3{{1, 1, 1}}));
    EXPECT_EQ(colour.spotColorInfo.spotColorBookId.value(), 0u);
    EXPECT_TRUE(holds(presetInputValueToAny(colour), F3{{1, 1, 1}}));

    PresetInput four;
    four.type.setValueWithoutHistory(2048);
    ASSERT_TRUE(setPresetInputValue(four, Colour4{{{1, 2, 3, 4}}, 2, "x"}));
    const BaseObject* constant = four.paramValue.value();
    // Unlike the recorded setter for graph inputs, a refusal here leaves both the constant and the
    // spot colour as they were.
    EXPECT_FALSE(setPresetInputValue(four, Colour3{}));
    EXPECT_EQ(four.paramValue.value(), constant);
    EXPECT_EQ(four.spotColorInfo.spotColorBookId.value(), 2u);
    // Every success installs a new constant, equal or not.
    EXPECT_TRUE(setPresetInputValue(four, Colour4{{{1, 2, 3, 4}}, 2, "x"}));
    EXPECT_NE(four.paramValue.value(), constant);

    PresetInput integer;
    integer.type.setValueWithoutHistory(16);
    // Code 16 has no colour form, so setting the integer leaves this book id alone; it is still 9
    // afterwards.
    integer.spotColorInfo.spotColorBookId.setValueWithoutHistory(9);
    // A preset input also takes an unsigned int for code 16, which a graph input refuses. The 32
    // bits are kept, so 4294967295 reads back as -1.
    EXPECT_TRUE(setPresetInputValue(integer, 4294967295u));
    EXPECT_TRUE(holds(presetInputValueToAny(integer), I1{{-1}}));
    EXPECT_EQ(integer.spotColorInfo.spotColorBookId.value(), 9u);
    integer.paramValue.setValueWithoutHistory(new ConstantValueInt32);
    EXPECT_TRUE(presetInputValueToAny(integer).empty());
    // A function graph can stand in paramValue too, but it is no constant and so reads as an empty
    // any.
    integer.paramValue.setValueWithoutHistory(new FuncGraph);
    EXPECT_TRUE(presetInputValueToAny(integer).empty());

    PresetInput path;
    path.type.setValueWithoutHistory(0x8000);
    EXPECT_TRUE(setPresetInputValue(path, std::string("a.png")));
    EXPECT_TRUE(holds(presetInputValueToAny(path), std::string("a.png")));

    // Graph inputs accept F4 for code 1 and F1 for code 2, but preset inputs refuse both. Even a
    // constant placed there by hand reads as empty.
    for (unsigned int code : {1u, 2u, 4096u}) {
        PresetInput image;
        image.type.setValueWithoutHistory(code);
        EXPECT_FALSE(setPresetInputValue(image, F4{})) << code;
        EXPECT_FALSE(setPresetInputValue(image, F1{})) << code;
        image.paramValue.setValueWithoutHistory(new ConstantValueFloat4);
        EXPECT_TRUE(presetInputValueToAny(image).empty()) << code;
    }
}

TEST(PresetInputValues, AWrongValueLeavesABuiltInputEmpty)
{
    // The wrong type, a string for code 32, does not stop the build: the input is returned with
    // its uid, identifier and type, and only the undefined paramValue shows that the value was
    // refused.
    const std::unique_ptr<PresetInput> input(createPresetInput(12, "size", std::string("no"), 32));
    EXPECT_EQ(input->uid.value(), 12u);
    EXPECT_EQ(input->identifier.value(), "size");
    EXPECT_EQ(input->type.value(), 32u);
    EXPECT_FALSE(input->paramValue.isDefined());
    const std::unique_ptr<PresetInput> filled(createPresetInput(12, "size", I2{{5, 6}}, 32));
    EXPECT_TRUE(holds(presetInputValueToAny(*filled), I2{{5, 6}}));
}

} // namespace
