#include "core/text/ValueReaders.h"

#include <gtest/gtest.h>

namespace {

// A list is counted as it is read: the spaces around it are no separators, so a list the
// readers take is never refused by its count (" 1 2 3 " once counted 5 components).
TEST(ValueReaders, aListIsCountedAsItIsRead)
{
    struct Case
    {
        const char* text;
        char separator;
        std::size_t count;
    };
    for (const Case& c : {Case{"1 2 3", ' ', 3}, Case{" 1 2 3 ", ' ', 3}, Case{" -12 ", ' ', 1}, Case{"1;1;1", ';', 3},
                          Case{" 1;1 ", ';', 2}, Case{"   ", ' ', 0}, Case{"1  2", ' ', 3}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Zelk::Core::componentCount(c.text, c.separator), c.count);
        EXPECT_EQ(Zelk::Core::readFloatValues(c.text, c.separator, 3).has_value(),
                  c.count == 3 && c.text != std::string("1  2"));
    }
}

} // namespace
