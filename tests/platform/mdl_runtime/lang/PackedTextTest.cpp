/*
 * Packs texts and checks that unpacking gives back the same bytes, for empty input, zero bytes and
 * a text of about 2.5 million bytes, and that repetitive source shrinks to less than a tenth.
 */
#include "platform/mdl_runtime/lang/PackedText.h"

#include <gtest/gtest.h>

#include <string>

namespace mdlrt::lang {
namespace {

// The number after each piece runs from 0 to 96 and starts over, so the lines differ from their
// neighbours but repeat every 97.
std::string repeated(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece + std::to_string(i % 97) + ";\n";
    return out;
}

TEST(PackedText, GivesBackTheSameBytes)
{
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"zero bytes inside", std::string("a\0b\0\0c", 6)},
        // Larger than one output piece of the packing, so that it grows its buffer.
        {"a module of many materials", repeated("export material m = material(surface: material_surface());", 40000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<PackedText> packed = PackedText::pack(c.text);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->unpack(), c.text);
    }
    // Index 3 is the large module text, so the order of the cases matters here.
    const std::string text = cases[3].text;
    EXPECT_LT(PackedText::pack(text)->packedSize(), text.size() / 10) << "repeated declarations pack well";
}

} // namespace
} // namespace mdlrt::lang
