// Constants of the package as cooker values, resource URLs, description defaults, constant
// instructions, typed evaluation of parameters and their writing into node records.

#include "tests/cooker/BaseParameters.h"
#include "cooker/CookContext.h"
#include "cooker/functions/BytecodeOpcodes.h"
#include "cooker/parameters/BytecodeWriter.h"
#include "cooker/parameters/ConstantConversion.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/structures/Structures.h"
#include "cooker/writers/BinaryStream.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "core/log/Log.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/functions/Functions.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/ContentFactories.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/values/Parameter.h"
#include "package/content/resources/Resource.h"

#include <boost/any.hpp>

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace Zelk::Cooker::Detail {
namespace {

namespace Type = QLMData::Desc::Type;
namespace Content = QLMData::Content;
using QLMData::Desc::DescParameter;
using Float4 = Data::Vec<float, 4>;
using Int2 = Data::Vec<int, 2>;

// Collects what is logged on the "Cooker" channel.
struct CookerLog : Core::Log::AbstractDelegate
{
    // Each entry joins level and text with a space, such as "2 Parameter: Unknown parameter type",
    // so one string comparison checks both.
    QStringList lines;
    void message(int level, const QString& channel, const QString& text) override
    {
        if (channel == QLatin1String("Cooker"))
            lines << QString::number(level) + QLatin1Char(' ') + text;
    }
};

// The delegate is registered only while this object lives, so declare it before the calls whose
// output is wanted. The destructor unregisters it, which keeps the lines of later tests out, and
// the shared pointer keeps the collected lines readable until then.
struct LogCapture
{
    QSharedPointer<CookerLog> log{new CookerLog};
    LogCapture() { Core::Log::LogMgr::addDelegate(log); }
    ~LogCapture() { Core::Log::LogMgr::removeDelegate(log); }
};

// Wraps a leaf of class C in the union type that convertConstantValue and loadConstantValue take.
// The leaf is created with new and handed to the union, so callers hold only the union and must
// not delete the leaf.
template <class C>
std::unique_ptr<Content::ParamValue> constant(const typename C::ValueType& value)
{
    auto union_ = std::make_unique<Content::ParamValue>();
    auto* leaf = new C;
    leaf->setValueWithoutHistory(value);
    union_->setValueWithoutHistory(leaf);
    return union_;
}

// --- Constant conversion --------------------------------------------------------------

TEST(CookerConstantValues, ConversionTable)
{
    // Each row gives a source, the type code to be returned and the value to be stored. The
    // expected value fixes the variant alternative as well as the number.
    struct Case
    {
        const char* what;
        std::unique_ptr<Content::ParamValue> source;
        std::uint32_t code;
        ParamValue expected;
    };
    // Integers and booleans end up as unsigned int: true becomes 1 and -2 becomes 4294967294,
    // which is 2^32 - 2. One-component vectors become plain scalars, while two to four components
    // stay vectors.
    Case cases[] = {
        {"text", constant<Content::ConstantValueString>("abc"), Type::STRING, std::string("abc")},
        {"true", constant<Content::ConstantValueBool>(true), Type::BOOLEAN, 1u},
        {"false", constant<Content::ConstantValueBool>(false), Type::BOOLEAN, 0u},
        {"int32", constant<Content::ConstantValueInt32>(4294967295u), Type::INTEGER1, 4294967295u},
        {"int1", constant<Content::ConstantValueInt1>({{-2}}), Type::INTEGER1, 4294967294u},
        {"int2", constant<Content::ConstantValueInt2>({{1, 2}}), Type::INTEGER2, Int2{{1, 2}}},
        {"int3", constant<Content::ConstantValueInt3>({{1, 2, 3}}), Type::INTEGER3, Data::Vec<int, 3>{{1, 2, 3}}},
        {"int4", constant<Content::ConstantValueInt4>({{1, 2, 3, 4}}), Type::INTEGER4, Data::Vec<int, 4>{{1, 2, 3, 4}}},
        {"float", constant<Content::ConstantValueFloat>(0.5f), Type::FLOAT1, 0.5f},
        {"float1", constant<Content::ConstantValueFloat1>({{0.25f}}), Type::FLOAT1, 0.25f},
        {"float2", constant<Content::ConstantValueFloat2>({{1, 2}}), Type::FLOAT2, Data::Vec<float, 2>{{1, 2}}},
        {"float3", constant<Content::ConstantValueFloat3>({{1, 2, 3}}), Type::FLOAT3, Data::Vec<float, 3>{{1, 2, 3}}},
        {"float4", constant<Content::ConstantValueFloat4>({{1, 2, 3, 4}}), Type::FLOAT4, Float4{{1, 2, 3, 4}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a text that no row expects exposes a conversion that returns the right
        // code but leaves the value as it was.
        ParamValue value = std::string("previous");
        EXPECT_EQ(convertConstantValue(*c.source, value), c.code);
        // Checked apart from equality so that a failure tells a wrong alternative, such as float
        // for unsigned int, from a wrong number.
        EXPECT_EQ(value.which(), c.expected.which());
        EXPECT_TRUE(value == c.expected);
    }
}

// Two sources have no constant to give: one union holding a function graph and one never given a
// value. Both return code 0, and the 3 stored beforehand must survive.
TEST(CookerConstantValues, NonConstantStoresNothingAndLogsOnce)
{
    LogCapture capture;
    auto source = std::make_unique<Content::ParamValue>();
    source->setValueWithoutHistory(new Content::FuncGraph);
    ParamValue value = 3u;
    EXPECT_EQ(convertConstantValue(*source, value), 0u);
    Content::ParamValue empty;
    EXPECT_EQ(convertConstantValue(empty, value), 0u);
    EXPECT_EQ(boost::get<unsigned int>(value), 3u);
    // One line of level 2 for each of the two calls, so neither call reports twice and neither is
    // silent.
    EXPECT_EQ(capture.log->lines,
              QStringList({"2 Parameter: Unknown parameter type", "2 Parameter: Unknown parameter type"}));
}

// --- Resource URLs --------------------------------------------------------------------

class CookerResourceUrls : public ::testing::Test
{
protected:
    // Builds a package with a resource "noise" and a graph "other", so a URL can hit a resource,
    // hit something else or hit nothing. The owner chain runs from target to node to graph, which
    // is where error messages get the "From Graph" URL.
    CookerResourceUrls()
        : context(0, QLMDataControl::DataDescAccessor::instance(), {})
        , graph(Fixtures::baseParameters())
    {
        package.reset(Content::createPackage(QStringLiteral("P"), QString()));
        // The raw pointer is kept so that the loader can check that the lookup found this very
        // object and not another one.
        resource = Content::createResource(QStringLiteral("noise"), "bitmap", "png", 11, QStringLiteral("noise.png"));
        package->content.pushBackWithoutHistory(resource);
        package->content.pushBackWithoutHistory(Content::createGraph(QStringLiteral("other"), QString()));
        graph.url = QStringLiteral("pkg:///g");
        node = new CompNodeStruct(Fixtures::baseParameters());
        node->graph = &graph;
        target = new ParamStruct;
        target->owner = node.get();
    }

    // Runs one text through loadConstantValue into whatever target points to at that moment.
    // Errors pile up in context.errors, so a test that counts them clears the list before the next
    // call.
    bool load(const std::string& text, const DescParameter* desc)
    {
        const auto source = constant<Content::ConstantValueString>(text);
        return loadConstantValue(package.get(), *source, *target, desc, context.errors, loader);
    }

    // Sets only what the URL tests vary, type and flags, under a fixed identifier. The other
    // fields keep their defaults.
    static DescParameter describe(unsigned int type, unsigned int flags)
    {
        DescParameter parameter;
        parameter.identifier = "path";
        parameter.type = type;
        parameter.flags = flags;
        return parameter;
    }

    CookContext context;
    std::unique_ptr<Content::Package> package;
    Content::Resource* resource = nullptr;
    GraphStruct graph;
    CompNodeStructPtr node;
    ParamStructPtr target;
    int loads = 0;
    std::shared_ptr<ResourceStruct> shared = std::make_shared<ResourceStruct>();
    // Stands in for real loading: it reads no file, counts its calls and returns the same shared
    // object every time. It captures this, so loads and shared are read when it is called, not
    // when it is created.
    ResourceLoader loader = [this](const Data::BaseObject*, Content::Resource& found) {
        ++loads;
        EXPECT_EQ(&found, resource);
        return shared;
    };
};

// A failed load returns false, adds exactly one error, leaves the target's type alone and does not
// call the loader. The level depends on the description: 1 in the rows with bitmapPath, 2 in those
// with vectorPath or fontData.
TEST_F(CookerResourceUrls, UnresolvedUrlsAreReportedAtTheDescriptionsLevel)
{
    const DescParameter bitmapPath = describe(Type::PATH, 0x1000004);
    const DescParameter vectorPath = describe(Type::PATH, 16);
    const DescParameter fontData = describe(Type::STRING, 0x2000004);
    struct Case
    {
        const char* text;
        const DescParameter* desc;
        int level;
    };
    const Case cases[] = {
        {"", &bitmapPath, 1},
        {"/home/user/noise.png", &bitmapPath, 1},
        {"pkg:///other", &vectorPath, 2}, // a graph, not a resource
        {"pkg:///nothing", &vectorPath, 2},
        {"pkg://", &fontData, 2},
        {"pkg://noise", &fontData, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        context.errors.clear();
        // FLOAT1 is a type that no string or resource load would store, so finding it again after
        // the call shows that nothing was written.
        target->type = Type::FLOAT1;
        EXPECT_FALSE(load(c.text, c.desc));
        EXPECT_EQ(target->type, Type::FLOAT1);
        ASSERT_EQ(context.errors.errors().size(), 1u);
        const Errors::Error& error = context.errors.errors().front();
        EXPECT_EQ(error.level, c.level);
        EXPECT_EQ(error.code, Errors::UrlCode);
        // U+2028 is the Unicode line separator: the message is one string with three visual lines.
        // The text is repeated exactly as given, even when it is empty.
        EXPECT_EQ(error.message, QStringLiteral("Invalid Url:\u2028   Url: %1\u2028   From Graph: pkg:///g").arg(c.text));
    }
    // None of the six texts leads to a resource, so loading must not have been attempted even
    // once.
    EXPECT_EQ(loads, 0);

    // A parameter outside any graph names an unknown graph.
    target->owner = nullptr;
    context.errors.clear();
    EXPECT_FALSE(load("pkg:///nothing", &vectorPath));
    EXPECT_TRUE(context.errors.errors().front().message.endsWith(QStringLiteral("From Graph: unknown graph")));
}

TEST_F(CookerResourceUrls, TextsThatAreNoUrlsStayStrings)
{
    const DescParameter fontData = describe(Type::STRING, 0x2000004);
    const DescParameter plain = describe(Type::STRING, 0);
    struct Case
    {
        const char* text;
        const DescParameter* desc;
    };
    const Case cases[] = {
        {"PKG:///noise", &fontData}, {" pkg:///noise", &fontData}, {"Arial", &fontData},
        {"pkg:///noise", &plain},    {"pkg:///noise", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(load(c.text, c.desc));
        EXPECT_EQ(target->type, Type::STRING);
        EXPECT_EQ(boost::get<std::string>(target->value), c.text);
    }
    EXPECT_TRUE(context.errors.errors().empty());
}

// One resource is reached through a STRING and a PATH description. Both must store
// ResourceParamValue contents that point to the same ResourceStruct, not to two equal copies.
TEST_F(CookerResourceUrls, ResolvedUrlsShareTheResource)
{
    const DescParameter fontData = describe(Type::STRING, 0x2000004);
    const DescParameter bitmapPath = describe(Type::PATH, 0x1000004);
    EXPECT_TRUE(load("pkg:///noise", &fontData));
    EXPECT_EQ(target->type, ResourceParamValue);
    EXPECT_EQ(boost::get<std::shared_ptr<ResourceStruct>>(target->value), shared);

    ParamStructPtr second(new ParamStruct);
    second->owner = node.get();
    // load() writes to target, so the swap gives the second call a fresh parameter while second
    // keeps the first result for the comparison.
    std::swap(target, second);
    EXPECT_TRUE(load("pkg:///noise", &bitmapPath));
    EXPECT_EQ(boost::get<std::shared_ptr<ResourceStruct>>(target->value),
              boost::get<std::shared_ptr<ResourceStruct>>(second->value));
    // The loader runs once per load, so the sharing comes from the object it returns and not from
    // a cache in front of it.
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(context.errors.errors().empty());
}

// --- Description defaults and constant instructions -----------------------------------

TEST(CookerValueTypes, DescriptionDefaults)
{
    // A drop-down takes its default from the flags of its entries, not from defaultValue. Entry c,
    // with exactly 0xC00, gives 3; a, with 0x400, and b, with the extra bit 0x80000, are passed
    // over. Once c is removed no entry qualifies and the result is 0, not 9.
    DescParameter enumeration;
    enumeration.flags = DescParameter::DropDownList;
    enumeration.defaultValue = 9u; // not read for an enumeration
    enumeration.valueList = {{"a", 1, 0x400, {}, {}}, {"b", 2, 0xC00 | 0x80000, {}, {}}, {"c", 3, 0xC00, {}, {}}};
    EXPECT_EQ(getDescDefault<int>(enumeration), 3);
    enumeration.valueList.pop_back();
    EXPECT_EQ(getDescDefault<int>(enumeration), 0);

    // The exact identifier "outputsize" has the default {0, 0} whatever the description holds. The
    // comparison is case-sensitive: "outputSize" reads the stored {2, 2}.
    DescParameter size;
    size.identifier = "outputsize";
    size.defaultValue = Int2{{2, 2}};
    EXPECT_TRUE(getDescDefault<Int2>(size) == (Int2{{0, 0}}));
    size.identifier = "outputSize";
    EXPECT_TRUE(getDescDefault<Int2>(size) == (Int2{{2, 2}}));

    // A description without a default gives the zero value of the requested type, including an
    // empty string. A number stored as unsigned 7 can be read as int.
    DescParameter number;
    EXPECT_EQ(getDescDefault<int>(number), 0);
    EXPECT_EQ(getDescDefault<float>(number), 0.0f);
    EXPECT_EQ(getDescDefault<std::string>(number), "");
    number.defaultValue = 7u;
    EXPECT_EQ(getDescDefault<int>(number), 7);
    number.defaultValue = 0.5f; // a plain float, not a one-component vector
    // boost::any_cast needs the exact stored type, so a bare float throws. Float defaults have to
    // be stored as a one-component vector, as the next step does.
    EXPECT_THROW(getDescDefault<float>(number), boost::bad_any_cast);
    number.defaultValue = Data::Vec<float, 1>{{0.5f}};
    EXPECT_EQ(getDescDefault<float>(number), 0.5f);
}

// emitConstant returns the index of the instruction it wrote, here 0, 1 and 2. Later instructions
// name their operands by this index, and the finished program begins with the instruction count.
TEST(CookerBytecode, ConstantInstructions)
{
    CookContext context(0, QLMDataControl::DataDescAccessor::instance(), {});
    BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(emitConstant(writer, true), 0);
    EXPECT_EQ(emitConstant(writer, false), 1);
    EXPECT_EQ(emitConstant(writer, Data::Vec<float, 3>{{1.0f, 2.0f, 3.0f}}), 2);
    DynamicProgram program;
    writer.finish(program);

    // Sizes are in 16-bit words: three floats of two words each make 6, and alignment 2 puts a
    // float on a 4-byte boundary. A boolean takes one word and needs no alignment.
    const ImmediateValue immediate = immediateOf(Data::Vec<float, 3>{{1.0f, 2.0f, 3.0f}});
    EXPECT_EQ(immediate.wordCount, 6u);
    EXPECT_EQ(immediate.alignment, 2u);
    EXPECT_EQ(immediateOf(true).alignment, 1u);

    // count 3; true: header (type index 1, one word), 0xFFFF; false: 0x0000; the vector:
    // header (type index 6, 6 words) at an aligned place, so without padding, 3 floats.
    const std::uint16_t expected[] = {3,      0x0440, 0xFFFF, 0x0440, 0x0000, 0x1980,
                                      0x0000, 0x3F80, 0x0000, 0x4000, 0x0000, 0x4040};
    // Twelve words make 24 bytes. The headers pack words << 10 | type index << 6, so 6 words of
    // type 6 give 0x1800 + 0x0180 = 0x1980. That header is word 5, so the floats begin at the even
    // word 6. The assertion also keeps the loop below inside the code.
    ASSERT_EQ(program.code.size(), sizeof expected);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Words are stored low byte first. The casts to unsigned char matter where char is signed:
        // 0xFF would otherwise extend to a negative int and spoil the high byte. 1.0f is
        // 0x3F800000, hence the word 0x0000 before 0x3F80.
        const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(program.code[2 * i]) |
                                                     (static_cast<unsigned char>(program.code[2 * i + 1]) << 8));
        EXPECT_EQ(word, expected[i]) << "word " << i;
    }
    EXPECT_EQ(program.instructionCount(), 3);
}

// A second writer takes over a finished program and appends to it. The old instructions, input
// list, flags and format version must all come through although the second writer sets none of
// them itself.
TEST(CookerBytecode, ContinuedProgramsKeepTheirInstructionsAndInputs)
{
    CookContext context(0, QLMDataControl::DataDescAccessor::instance(), {});
    DynamicProgram program;
    {
        BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
        writer.emitReadInput(7, Type::INTEGER2);
        // Set directly on the writer, so that the checks at the end can tell values carried over
        // by beginFrom from a new writer's defaults.
        writer.flags |= DynamicProgram::Volatile;
        writer.formatVersion = 3;
        writer.finish(program);
    }
    EXPECT_EQ(program.instructionCount(), 1);
    EXPECT_EQ(program.flags, DynamicProgram::Volatile);
    // A copy is needed because the second finish() replaces the contents of program.
    const std::string first = program.code;
    {
        BytecodeWriter writer(context, nullptr, nullptr, nullptr, false);
        // Must come before anything is emitted, since new indices continue from the taken-over
        // ones: the read is 0, the constant 1 and the add 2. The second input read becomes 3,
        // which makes four instructions.
        writer.beginFrom(program);
        // The constant is written before the add, which reads it and the continued result.
        EXPECT_EQ(emitWithPreviousConstant(writer, OpAdd, Int2{{1, 1}}), 2);
        writer.emitReadInput(5, Type::INTEGER2);
        writer.finish(program);
    }
    EXPECT_EQ(program.instructionCount(), 4);
    // The first two bytes hold the instruction count, which changes from 1 to 4. Everything behind
    // them must be byte for byte the old program, as appended instructions refer to it by index.
    EXPECT_EQ(program.code.substr(2, first.size() - 2), first.substr(2));
    // Inputs are listed in the order in which they were read, not sorted: 7 from the first writer,
    // then 5.
    EXPECT_EQ(std::vector<std::uint32_t>(program.inputs.begin(), program.inputs.end()),
              (std::vector<std::uint32_t>{7, 5}));
    EXPECT_EQ(program.flags, DynamicProgram::Volatile);
    EXPECT_EQ(program.formatVersion, 3u);
}

// --- Typed evaluation -----------------------------------------------------------------

class CookerParameterEvaluation : public ::testing::Test
{
protected:
    // Sets up node 42 as a uniform filter inside a graph, without parameters. Tests add those
    // through set(), so anything not set is absent and falls back to its default.
    CookerParameterEvaluation()
        : context(0, QLMDataControl::DataDescAccessor::instance(), {})
        , evaluator(context, Fixtures::baseParameters(), nullptr, referencedInputs, formatVersion)
        , graph(Fixtures::baseParameters())
        , node(new CompNodeStruct(Fixtures::baseParameters()))
        , builder(data)
    {
        node->graph = &graph;
        node->uid = 42;
        node->filter =
            QLMDataControl::DataDescAccessor::instance()->getFilters().getFilter(QLMData::Desc::UNIFORM).get();
    }

    // Stores a parameter owned by the node and replaces an earlier one with the same identifier.
    // The type code is taken as given and is not checked against the value.
    void set(const char* identifier, ParamValue value, std::uint32_t type)
    {
        ParamStructPtr parameter(new ParamStruct);
        parameter->owner = node.get();
        parameter->type = type;
        parameter->value = std::move(value);
        node->parameters[identifier] = parameter;
    }

    CookContext context;
    // Members are initialised in the order of declaration. This list and formatVersion must stay
    // above evaluator, which is constructed with them, and data must stay above builder for the
    // same reason.
    std::vector<std::uint32_t> referencedInputs;
    std::optional<std::uint32_t> formatVersion;
    ParameterEvaluator evaluator;
    GraphStruct graph;
    CompNodeStructPtr node;
    std::string data;
    DataBlockBuilder builder;
};

TEST_F(CookerParameterEvaluation, ConstantsAbsentValuesAndChangesOnly)
{
    using E = ParameterEvaluator;
    // ChangesOnly on an absent parameter reports NoValue and leaves the caller's 77 alone. Without
    // that flag the default 0 is stored and counts as a constant.
    int seed = 77;
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "randomseed", seed), E::NoValue);
    EXPECT_EQ(seed, 77);
    EXPECT_EQ(evaluator.evaluateParameter(*node, 0, "randomseed", seed), E::ConstantValue);
    EXPECT_EQ(seed, 0);

    set("randomseed", 0u, Type::INTEGER1); // equal to the default
    EXPECT_EQ(evaluator.evaluateParameter(*node, 0, "randomseed", seed), E::ConstantValue);
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "randomseed", seed), E::NoValue);
    set("randomseed", 5u, Type::INTEGER1);
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "randomseed", seed), E::ConstantValue);
    EXPECT_EQ(seed, 5);

    // An absent outputsize reads as {8, 8}, yet ChangesOnly treats a stored {0, 0} as unchanged.
    // The value read for an absent size is therefore not the value changes are measured against.
    Int2 size{{3, 3}};
    EXPECT_EQ(evaluator.evaluateParameter(*node, 0, "outputsize", size), E::ConstantValue);
    EXPECT_TRUE(size == (Int2{{8, 8}}));
    set("outputsize", Int2{{0, 0}}, Type::INTEGER2);
    size = {{3, 3}};
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "outputsize", size), E::NoValue);
    EXPECT_TRUE(size == (Int2{{3, 3}}));

    // A NaN always counts as a change.
    set("pixelsize", Data::Vec<float, 2>{{std::nanf(""), 1.0f}}, Type::FLOAT2);
    Data::Vec<float, 2> pixel{};
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "pixelsize", pixel), E::ConstantValue);
    EXPECT_TRUE(std::isnan(pixel[0]));
}

// A grey is the mean of the three colour channels, without the alpha. The second half reads values
// whose stored alternative does not fit the requested type and counts the resulting messages.
TEST_F(CookerParameterEvaluation, ColoursGreysAndWrongAlternatives)
{
    using E = ParameterEvaluator;
    set("outputcolor", Float4{{0.3f, 0.6f, 0.9f, 1.0f}}, Type::FLOAT4);
    float grey = 0.0f;
    EXPECT_EQ(evaluator.evaluateGrayscaleParameter(*node, 0, "outputcolor", grey), E::ConstantValue);
    // Exact comparison works only because the sum is formed in the same order; float addition in
    // another order may round differently.
    EXPECT_EQ(grey, ((0.3f + 0.6f) + 0.9f) / 3.0f);
    EXPECT_TRUE(evaluator.readParameter<Float4>(*node, "outputcolor") == (Float4{{0.3f, 0.6f, 0.9f, 1.0f}}));

    // A value of another type than the one read fails the cook with one line naming it, however
    // often it is read, and reads as zero. A colour stored as an integer is no form a colour
    // parameter allows.
    EXPECT_FALSE(evaluator.hasFailed());
    graph.url = QStringLiteral("pkg:///g?dependency=3");
    set("randomseed", 4u, Type::INTEGER1);
    // Starts at 2 so that the zero stored on a mismatch can be seen. The call still returns
    // ConstantValue, so callers have to ask hasFailed() and cannot rely on the result code.
    float number = 2.0f;
    EXPECT_EQ(evaluator.evaluateParameter(*node, 0, "randomseed", number), E::ConstantValue);
    EXPECT_EQ(number, 0.0f);
    set("outputcolor", 1u, Type::INTEGER1);
    Float4 colour{{1.0f, 1.0f, 1.0f, 1.0f}};
    EXPECT_EQ(evaluator.evaluateColorParameter(*node, 0, "outputcolor", colour), E::ConstantValue);
    EXPECT_TRUE(colour == Float4{});
    EXPECT_EQ(evaluator.evaluateGrayscaleParameter(*node, E::ChangesOnly, "outputcolor", grey), E::NoValue);
    EXPECT_TRUE(evaluator.hasFailed());
    // Three mismatched reads leave two messages, one per parameter: the grey read of outputcolor
    // adds nothing to what the colour read before it reported.
    QStringList messages;
    for (const auto& record : context.errors.errors())
        messages << record.message;
    EXPECT_EQ(messages, QStringList({"Node 42 of graph pkg:///g: parameter \"randomseed\" is given a value of type INTEGER1, where it takes "
                                     "type FLOAT1",
                                     "Node 42 of graph pkg:///g: parameter \"outputcolor\" is given a value of type INTEGER1, where it "
                                     "takes type FLOAT4"}));
}

// Colour parameters allow one float (a grey) or four: both read as a grey and as a colour.
// A grey read as a colour keeps the alpha of the description default.
TEST_F(CookerParameterEvaluation, GreysAndColoursReadEveryStoredForm)
{
    using E = ParameterEvaluator;
    // Each row is read both as a grey and as a colour, and both reads must return the same result
    // code. For NoValue rows the last two columns are not looked at.
    struct Row
    {
        QLMData::Desc::FiltersEnum filter;
        const char* identifier;
        ParamValue stored;
        std::uint32_t type;
        unsigned flags;
        int expectedResult;
        float grey;    // when expectedResult is ConstantValue
        Float4 colour; // when expectedResult is ConstantValue
    };
    // This is 0.6 up to rounding. The alpha of 0.2 in the row that uses it has no part in the
    // mean.
    const float mixedGrey = ((0.3f + 0.6f) + 0.9f) / 3.0f;
    const Row rows[] = {
        // The uniform colour's default is opaque black.
        {QLMData::Desc::UNIFORM, "outputcolor", 0.5f, Type::FLOAT1, 0, E::ConstantValue, 0.5f, {{0.5f, 0.5f, 0.5f, 1.0f}}},
        {QLMData::Desc::UNIFORM, "outputcolor", Float4{{0.3f, 0.6f, 0.9f, 0.2f}}, Type::FLOAT4, 0, E::ConstantValue,
         mixedGrey, {{0.3f, 0.6f, 0.9f, 0.2f}}},
        {QLMData::Desc::UNIFORM, "outputcolor", 0.5f, Type::FLOAT1, E::ChangesOnly, E::ConstantValue, 0.5f,
         {{0.5f, 0.5f, 0.5f, 1.0f}}},
        // Equal to the default in either form: no change.
        {QLMData::Desc::UNIFORM, "outputcolor", 0.0f, Type::FLOAT1, E::ChangesOnly, E::NoValue, 0.0f, {}},
        {QLMData::Desc::UNIFORM, "outputcolor", Float4{{0.0f, 0.0f, 0.0f, 1.0f}}, Type::FLOAT4, E::ChangesOnly,
         E::NoValue, 0.0f, {}},
        // Levels defaults are transparent black (low) and opaque white (high): the grey leaves
        // the alpha level as it was.
        {QLMData::Desc::LEVELS, "levelinlow", 0.25f, Type::FLOAT1, 0, E::ConstantValue, 0.25f, {{0.25f, 0.25f, 0.25f, 0.0f}}},
        {QLMData::Desc::LEVELS, "levelinhigh", 0.75f, Type::FLOAT1, 0, E::ConstantValue, 0.75f, {{0.75f, 0.75f, 0.75f, 1.0f}}},
        {QLMData::Desc::LEVELS, "levelinhigh", 1.0f, Type::FLOAT1, E::ChangesOnly, E::NoValue, 0.0f, {}},
    };
    const auto& filters = QLMDataControl::DataDescAccessor::instance()->getFilters();
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index++);
        // The parameters of the previous row must go, and the filter has to be set for each row
        // because it supplies the descriptions and thus the defaults of the identifiers read.
        node->parameters.clear();
        node->filter = filters.getFilter(row.filter).get();
        set(row.identifier, row.stored, row.type);

        // No row expects -7, so it shows that a NoValue result writes nothing to the caller's
        // variable.
        float grey = -7.0f;
        Float4 colour{{-7.0f, -7.0f, -7.0f, -7.0f}};
        EXPECT_EQ(evaluator.evaluateGrayscaleParameter(*node, row.flags, row.identifier, grey), row.expectedResult);
        EXPECT_EQ(evaluator.evaluateColorParameter(*node, row.flags, row.identifier, colour), row.expectedResult);
        if (row.expectedResult == E::ConstantValue) {
            EXPECT_FLOAT_EQ(grey, row.grey);
            EXPECT_TRUE(colour == row.colour)
                << colour[0] << " " << colour[1] << " " << colour[2] << " " << colour[3];
        } else {
            EXPECT_EQ(grey, -7.0f);
            EXPECT_EQ(colour[3], -7.0f);
        }

        // Written inline, a grey is one float and a colour four.
        BinaryStream greyRecord;
        BinaryStream colourRecord;
        // The written form follows the function called, not the stored value: a stored single
        // float is written as 16 bytes by the colour call, and a stored colour as 4 by the grey
        // call. NoValue adds no bytes.
        EXPECT_EQ(evaluator.writeGrayscaleParameter(*node, *node, E::Inline | row.flags, row.identifier, greyRecord),
                  row.expectedResult);
        EXPECT_EQ(evaluator.writeColorParameter(*node, *node, E::Inline | row.flags, row.identifier, colourRecord),
                  row.expectedResult);
        EXPECT_EQ(greyRecord.bytes().size(), row.expectedResult == E::ConstantValue ? 4u : 0u);
        EXPECT_EQ(colourRecord.bytes().size(), row.expectedResult == E::ConstantValue ? 16u : 0u);
    }
    EXPECT_FALSE(context.errors.highestLevel() >= Errors::ErrorLevel);
}

TEST_F(CookerParameterEvaluation, DynamicValuesFoldOrFail)
{
    using E = ParameterEvaluator;
    // The graph starts with neither owner nor output node. An unfinished function like this counts
    // as no value and is not an error.
    auto function = std::make_shared<FuncGraphStruct>(nullptr);
    set("randomseed", function, DynamicParamValue);
    int seed = 9;
    ParameterEvaluator::Program program;
    // Without an output node there is no value, and nothing to report.
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "randomseed", seed, &program), E::NoValue);
    EXPECT_FALSE(program);
    EXPECT_TRUE(context.errors.errors().empty());

    // A constant node folds to the parameter's value; a Float node does not fit an Integer.
    ParamStruct* parameter = node->findParameter("randomseed");
    // Links the function to its parameter, so that an owner walk from its nodes reaches node 42,
    // the one named in the message checked at the end.
    function->owner = parameter;
    FuncNodeStruct constant;
    constant.function = QLMDataControl::DataDescAccessor::instance()->getFunctions()
                            .getFunction(QLMData::Desc::FUNCTION_CONST_INT1).get();
    constant.type = Type::INTEGER1;
    constant.data = new ParamStruct;
    constant.data->type = Type::INTEGER1;
    constant.data->value = 1234u;
    function->appendNode(std::move(constant));
    // The pointer aims into the node vector, so it is set after the append. Another append could
    // move the nodes and leave it dangling.
    function->outputNode = &function->nodes.back();
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "randomseed", seed, &program), E::ConstantValue);
    EXPECT_EQ(seed, 1234);
    // A function that folds to a constant yields the number itself, so no program is handed out.
    EXPECT_FALSE(program);

    // Only the node's type changes; its data still says INTEGER1. The mismatch is therefore found
    // from the type of the root node, and the value is refused instead of converted.
    function->nodes.back().type = Type::FLOAT1;
    EXPECT_EQ(evaluator.evaluateParameter(*node, E::ChangesOnly, "randomseed", seed, &program), E::NoValue);
    ASSERT_EQ(context.errors.errors().size(), 1u);
    EXPECT_TRUE(context.errors.errors().front().message.startsWith(QStringLiteral("Root node type mismatch:")));
    EXPECT_TRUE(context.errors.errors().front().message.contains(QStringLiteral("Node ID: 42")));
}

TEST_F(CookerParameterEvaluation, WritingInlineOrAsAProgram)
{
    using E = ParameterEvaluator;
    // Programs written below go into this builder's area, whose first bytes are compared at the
    // end of the test.
    evaluator.setBlockBuilder(&builder);
    set("randomseed", 0x01020304u, Type::INTEGER1);

    BinaryStream inlineRecord;
    EXPECT_EQ(evaluator.writeParameter<int>(*node, *node, E::Inline, "randomseed", inlineRecord), E::ConstantValue);
    // Numbers are written low byte first: 0x01020304 becomes 04 03 02 01.
    EXPECT_EQ(inlineRecord.bytes(), std::string("\x04\x03\x02\x01", 4));

    int out = 0;
    BinaryStream untouched;
    // With an out pointer the constant goes to the variable and the record stays empty. The result
    // code is the same as for the call that writes.
    EXPECT_EQ(evaluator.writeParameter<int>(*node, *node, E::Inline, "randomseed", untouched, &out), E::ConstantValue);
    EXPECT_EQ(out, 0x01020304);
    EXPECT_TRUE(untouched.empty());

    set("tiling", 3u, Type::INTEGER1); // the enumeration's default
    EXPECT_EQ(evaluator.writeParameter<int>(*node, *node, E::Inline | E::ChangesOnly, "tiling", untouched),
              E::NoValue);
    EXPECT_TRUE(untouched.empty());

    // StoreValueSlot turns even a plain constant into a program that stores it in this variable,
    // so the call below reports DynamicValue.
    node->slotIndex = 5;
    BinaryStream programRecord;
    // One byte in front makes the alignment visible: three padding bytes follow, and the four-byte
    // program reference starts at 4. It stays zero and gets a fixup for that position.
    programRecord.writeUInt8(1);
    EXPECT_EQ(evaluator.writeParameter<int>(*node, *node, E::StoreValueSlot, "randomseed", programRecord),
              E::DynamicValue);
    EXPECT_EQ(programRecord.bytes(), std::string("\x01\0\0\0\0\0\0\0", 8));
    ASSERT_EQ(programRecord.fixups().size(), 1u);
    EXPECT_EQ(programRecord.fixups()[0].position, 4u);

    EXPECT_FALSE(formatVersion); // an unset version stays unset
    EXPECT_FALSE(node->hasFlag(CompNodeStruct::ReadsRandomSeed));

    // A set version rises to what a written program needs, never falls.
    DynamicProgram needy;
    needy.formatVersion = 4;
    needy.flags = DynamicProgram::ReadsRandomSeed;
    // From here on the version has a value and can rise: writing a program that needs 4 takes it
    // from 2 to 4, and one that needs 1 leaves it at 4.
    formatVersion = 2;
    BinaryStream needyRecord;
    evaluator.writeProgram(*node, needyRecord, needy);
    EXPECT_EQ(formatVersion, 4u);
    needy.formatVersion = 1;
    evaluator.writeProgram(*node, needyRecord, needy);
    EXPECT_EQ(formatVersion, 4u);
    // The flag comes from the written program's flags. The constant program above did not carry
    // it, which is why the same check was false before.
    EXPECT_TRUE(node->hasFlag(CompNodeStruct::ReadsRandomSeed));

    builder.finish(0);
    const std::string& area = builder.data();
    // Two instructions: the constant (type index 8, two words) and the store of its value
    // (operand 0) into global variable 5.
    const std::string expected("\x02\x00"
                               "\x00\x0A\x04\x03\x02\x01"
                               "\x06\x0A\x00\x00\x05\x00",
                               14);
    // Fourteen bytes: the count, then two instructions of six bytes. Both headers hold 2 << 10 | 8
    // << 6 = 0x0A00, and the store adds its opcode 6. Only the beginning is compared, since more
    // programs were written after this one.
    ASSERT_GE(area.size(), expected.size());
    EXPECT_EQ(area.substr(0, expected.size()), expected);
}

} // namespace
} // namespace Zelk::Cooker::Detail
