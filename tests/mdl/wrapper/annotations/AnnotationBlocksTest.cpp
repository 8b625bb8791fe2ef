/*
 * Checks the text form of an annotation and what happens to annotations that are refused. The two
 * belong together: a refused annotation is replaced by a marker whose string argument holds that
 * same text in Base64, so a change to the text form also changes the markers.
 */
#include "mdl/wrapper/annotations/AnnotationBlocks.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/TextFunctions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Zelk::IRay;

// A negative size makes a deferred-size array type, any other a fixed one. The checks are EXPECT,
// not ASSERT, because a fatal assertion cannot be used in a function that returns a value.
std::shared_ptr<Data> floatArray(std::int32_t size, std::vector<float> values)
{
    const auto type = size < 0 ? MDLTypeArray::createDeferredSize(MDLTypeFloat::create())
                               : MDLTypeArray::create(MDLTypeFloat::create(), size);
    auto array = MDLArray::create(MDLValueFactory(), type);
    // Sized before the loop, so that each index set there exists: floatArray(-1, {1.0f}) becomes a
    // deferred-size array with one element.
    EXPECT_TRUE(array->resize(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(array->setComponent(i, MDLFloat::create(values[i])));
    return array;
}

TEST(AnnotationBlocksTest, AnnotationText)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The "mdl" prefix goes and the parameter types give way to the values, so "(float,int)"
    // becomes "(0.5,3)". Quotes inside strings are escaped. Positive infinity is written as the
    // largest finite value of its type, while negative infinity stays "-inf".
    const struct
    {
        AnnotationDesc annotation;
        std::string text;
    } cases[] = {
        {{"mdl::zelk::base::annotations::sampler_usage(string,string)",
          {{"name", MDLString::create("albedo")}, {"label", MDLString::create("say \"hi\"")}}},
         "::zelk::base::annotations::sampler_usage(\"albedo\",\"say \\\"hi\\\"\")"},
        {{"mdl::anno::x(float,int)", {{"a", MDLFloat::create(0.5f)}, {"b", MDLInteger::create(3)}}}, "::anno::x(0.5,3)"},
        {{"mdl::anno::hard_range(float,float)", {{"min", MDLFloat::create(-inf)}, {"max", MDLFloat::create(inf)}}},
         "::anno::hard_range(-inf,3.402823466e+38)"},
        {{"mdl::anno::r(double)", {{"v", MDLDouble::create(std::numeric_limits<double>::infinity())}}},
         "::anno::r(1.79769313486231571e+308)"},
        {{"mdl::anno::values(float[])", {{"v", floatArray(2, {1.0f, 2.5f})}}}, "::anno::values(float[](1,2.5))"},
        {{"mdl::anno::hidden()", {}}, "::anno::hidden()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(annotationToText(c.annotation), c.text);
}

TEST(AnnotationBlocksTest, RefusedAnnotationsBecomeMarkers)
{
    // The three differ in one point each: own is refused with plain string arguments, deferred for
    // its array although its module is a standard one, and standard is accepted.
    const AnnotationDesc own{"mdl::zelk::base::annotations::sampler_usage(string,string)",
                             {{"name", MDLString::create("a")}, {"label", MDLString::create("b")}}};
    const AnnotationDesc deferred{"mdl::anno::values(float[])", {{"v", floatArray(-1, {1.0f})}}};
    const AnnotationDesc standard{"mdl::anno::display_name(string)", {{"name", MDLString::create("D")}}};
    EXPECT_FALSE(isAnnotationAccepted(nullptr, own));
    EXPECT_FALSE(isAnnotationAccepted(nullptr, deferred)) << "deferred-size arrays even of a standard module";
    EXPECT_TRUE(isAnnotationAccepted(nullptr, standard));

    // Length and order are kept: the first and third entries become markers, the second passes
    // through.
    const AnnotationList replaced = replaceRejectedAnnotations(nullptr, {own, standard, deferred});
    ASSERT_EQ(replaced.size(), 3u);
    const auto markerText = [](const AnnotationDesc& marker) {
        EXPECT_EQ(marker.name, "mdl::anno::unused(string)");
        EXPECT_EQ(marker.arguments.size(), 1u);
        EXPECT_EQ(marker.arguments.front().name, "description");
        return marker.arguments.front().value->toString();
    };
    EXPECT_EQ(markerText(replaced.front()), "BA_" + toBase64("::zelk::base::annotations::sampler_usage(\"a\",\"b\")"));
    EXPECT_EQ(std::next(replaced.begin())->name, standard.name);
    EXPECT_EQ(markerText(replaced.back()), "BA_" + toBase64("::anno::values(float[](1))"));
}

} // namespace
