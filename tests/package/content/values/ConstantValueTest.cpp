// The twelve constant values: each reads from its own element into the typed class and
// writes back the same text.

#include "tests/package/content/ContentTestSupport.h"

#include "package/content/values/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::Vec;

namespace {

// Each constant class has its own ValueType, so the comparison is kept as a std::function; that
// lets checks for different classes share one array.
struct ConstantCase
{
    const char* element;
    const char* text;
    // Differs from text where reading accepts a looser spelling than writing produces: "001" comes
    // back as "1", ".5" as "0.5" and "+3" as "3".
    const char* written; // the text written back
    std::function<bool(const ParamValue&)> holdsExpected;
};

// The caller has to name the class, because C cannot be deduced from its nested ValueType. The
// null test makes a value of another class fail the check instead of being dereferenced. Equality
// is exact, also for floats: "0.1" must read as precisely 0.1f.
template <class C>
std::function<bool(const ParamValue&)> holds(typename C::ValueType expected)
{
    return [expected](const ParamValue& value) {
        const auto* constant = value.valueAs<C>();
        return constant && constant->value() == expected;
    };
}

// The text goes into the attribute without XML escaping, so a case holding a quote, < or & would
// break the document rather than test the value. Both placeholders are filled by one arg call, so
// a percent sign in the text, as in "60%", is not taken for a placeholder.
QString parameterXml(const char* element, const char* text)
{
    return QStringLiteral("<parameter><name v=\"p\"/><paramValue><%1 v=\"%2\"/></paramValue></parameter>")
        .arg(QLatin1String(element), QLatin1String(text));
}

} // namespace

TEST(ConstantValues, EveryValueTypeReadsIntoItsClassAndWritesBack)
{
    const ConstantCase cases[] = {
        {"constantValueString", "pkg:///g?x=1", "pkg:///g?x=1", holds<ConstantValueString>("pkg:///g?x=1")},
        {"constantValueBool", "001", "1", holds<ConstantValueBool>(true)},
        {"constantValueInt32", "4294967295", "4294967295", holds<ConstantValueInt32>(4294967295u)},
        {"constantValueFloat", "0.1", "0.1", holds<ConstantValueFloat>(0.1f)},
        {"constantValueFloat1", "-2.5", "-2.5", holds<ConstantValueFloat1>(Vec<float, 1>{{-2.5f}})},
        {"constantValueFloat2", "1.5 -2", "1.5 -2", holds<ConstantValueFloat2>(Vec<float, 2>{{1.5f, -2.f}})},
        {"constantValueFloat3", "1 .5 3", "1 0.5 3", holds<ConstantValueFloat3>(Vec<float, 3>{{1.f, 0.5f, 3.f}})},
        {"constantValueFloat4", "1 0.5 0.25 1", "1 0.5 0.25 1",
         holds<ConstantValueFloat4>(Vec<float, 4>{{1.f, 0.5f, 0.25f, 1.f}})},
        {"constantValueInt1", "-7", "-7", holds<ConstantValueInt1>(Vec<int, 1>{{-7}})},
        {"constantValueInt2", "1 2", "1 2", holds<ConstantValueInt2>(Vec<int, 2>{{1, 2}})},
        {"constantValueInt3", "1 -2 +3", "1 -2 3", holds<ConstantValueInt3>(Vec<int, 3>{{1, -2, 3}})},
        {"constantValueInt4", "0 0 0 255", "0 0 0 255", holds<ConstantValueInt4>(Vec<int, 4>{{0, 0, 0, 255}})},
    };
    for (const auto& testCase : cases) {
        Parameter parameter;
        const auto read = readXml(parameterXml(testCase.element, testCase.text), parameter);
        // ASSERT ends the whole test at the first failed read, since the checks below need a
        // filled parameter.
        ASSERT_EQ(read.code, 0) << testCase.element << ": " << read.error.toStdString();
        EXPECT_TRUE(testCase.holdsExpected(parameter.paramValue)) << testCase.element;
        const QString written = writeXml(parameter);
        EXPECT_EQ(documentDifference(written, parameterXml(testCase.element, testCase.written)).toStdString(), "")
            << written.toStdString();

        // The default union holds the same twelve constants.
        DefaultValue defaultValue;
        // The unique_ptr takes ownership of the new child. Only its existence is checked, not its
        // class.
        const std::unique_ptr<Zelk::Data::BaseObject> child(defaultValue.createChild(QString::fromLatin1(testCase.element)));
        EXPECT_NE(child, nullptr) << testCase.element;
    }
}

TEST(ConstantValues, RefusedTextsEndTheRead)
{
    // Some of the rules broken here: "1.5" has one number where two are needed, "1  2 3" has a
    // doubled space, "1e" has an exponent without digits, and 99999999999 does not fit a 32-bit
    // int.
    const std::pair<const char*, const char*> refused[] = {
        {"constantValueBool", "true"}, {"constantValueBool", "2"},       {"constantValueInt32", "-1x"},
        {"constantValueFloat", "1e"},  {"constantValueFloat2", "1.5"},    {"constantValueInt3", "1  2 3"},
        {"constantValueInt1", "99999999999"},
        // A value is read whole: no word, decimal comma, other separator or number that is no finite value.
        {"constantValueFloat1", "six"}, {"constantValueFloat1", "nan"}, {"constantValueFloat1", "60%"},
        {"constantValueFloat1", ""},    {"constantValueFloat4", "0,7 0,2 0,1 1"}, {"constantValueFloat3", "1 zz 3"},
        {"constantValueInt2", "1,2"},   {"constantValueInt1", "1.5"},
    };
    for (const auto& [element, text] : refused) {
        Parameter parameter;
        EXPECT_EQ(readXml(parameterXml(element, text), parameter).code, Zelk::Data::XmlDataReader::BadValue)
            << element << " " << text;
    }
}

TEST(ConstantValues, IntegerAndFloatElementsAreDistinctAlternatives)
{
    // A scalar and a one-component vector can carry the same text, so only the class tells them
    // apart. dynamic_cast gives null for the wrong class.
    ParamValue value;
    const std::unique_ptr<Zelk::Data::BaseObject> int32(value.createChild(u"constantValueInt32"));
    const std::unique_ptr<Zelk::Data::BaseObject> int1(value.createChild(u"constantValueInt1"));
    const std::unique_ptr<Zelk::Data::BaseObject> plain(value.createChild(u"constantValueFloat"));
    const std::unique_ptr<Zelk::Data::BaseObject> vector(value.createChild(u"constantValueFloat1"));
    EXPECT_NE(dynamic_cast<ConstantValueInt32*>(int32.get()), nullptr);
    EXPECT_NE(dynamic_cast<ConstantValueInt1*>(int1.get()), nullptr);
    EXPECT_NE(dynamic_cast<ConstantValueFloat*>(plain.get()), nullptr);
    EXPECT_NE(dynamic_cast<ConstantValueFloat1*>(vector.get()), nullptr);

    // A value set in code does not pass the reader's text check: "nan" is refused above for
    // constantValueFloat1, yet NaN is stored here and printed as "nan".
    ConstantValueFloat nan;
    nan.setValueWithoutHistory(std::nanf(""));
    EXPECT_TRUE(nan.isDefined());
    EXPECT_EQ(nan.toString(), "nan");
}
