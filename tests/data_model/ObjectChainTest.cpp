#include "data/container/ObjectChain.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using Zelk::Data::BaseObject;
using Zelk::Data::ObjectChain;

namespace {

// The chain never looks at its items: letters stand for them.
std::array<char, 8> letters = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

BaseObject* item(char letter)
{
    return reinterpret_cast<BaseObject*>(&letters[std::size_t(letter - 'a')]);
}

char letterOf(const BaseObject* object)
{
    return *reinterpret_cast<const char*>(object);
}

std::string forwards(const ObjectChain& chain)
{
    std::string text;
    for (const BaseObject* object : chain)
        text += letterOf(object);
    return text;
}

std::string backwards(const ObjectChain& chain)
{
    std::string text;
    for (auto it = chain.end(); it != chain.begin();)
        text += letterOf(*--it);
    return text;
}

void fill(ObjectChain& chain, const std::string& text)
{
    for (char letter : text)
        chain.pushBack(item(letter));
}

ObjectChain::const_iterator at(const ObjectChain& chain, int index)
{
    return std::next(chain.begin(), index);
}

} // namespace

TEST(ObjectChain, editsGiveTheOrderBothWays)
{
    struct Case
    {
        const char* name;
        const char* start;
        std::function<void(ObjectChain&)> edit;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"insert into empty", "", [](ObjectChain& c) { c.insert(c.end(), item('a')); }, "a"},
        {"insert before first", "bc", [](ObjectChain& c) { c.insert(c.begin(), item('a')); }, "abc"},
        {"insert in the middle", "ac", [](ObjectChain& c) { c.insert(at(c, 1), item('b')); }, "abc"},
        {"erase the first", "abc", [](ObjectChain& c) { c.erase(c.begin()); }, "bc"},
        {"erase the last", "abc", [](ObjectChain& c) { c.erase(at(c, 2)); }, "ab"},
        {"erase the only", "a", [](ObjectChain& c) { c.erase(c.begin()); }, ""},
        {"move the last to the front", "abcd", [](ObjectChain& c) { c.moveBefore(c.begin(), c, at(c, 3)); },
         "dabc"},
        {"move the first to the end", "abcd", [](ObjectChain& c) { c.moveBefore(c.end(), c, c.begin()); }, "bcda"},
        {"move the first after the second", "abcd", [](ObjectChain& c) { c.moveBefore(at(c, 2), c, c.begin()); },
         "bacd"},
        {"move before itself", "abc", [](ObjectChain& c) { c.moveBefore(at(c, 1), c, at(c, 1)); }, "abc"},
        {"move before its successor", "abc", [](ObjectChain& c) { c.moveBefore(at(c, 2), c, at(c, 1)); }, "abc"},
        {"take the middle", "abcde", [](ObjectChain& c) { EXPECT_EQ(c.take(at(c, 1), at(c, 4)).size(), 3u); },
         "ae"},
        {"take everything", "abc", [](ObjectChain& c) { c.take(c.begin(), c.end()); }, ""},
        {"take nothing", "abc", [](ObjectChain& c) { c.take(at(c, 1), at(c, 1)); }, "abc"},
    };
    for (const Case& test : cases) {
        ObjectChain chain;
        fill(chain, test.start);
        test.edit(chain);
        const std::string expected = test.expected;
        EXPECT_EQ(forwards(chain), expected) << test.name;
        EXPECT_EQ(backwards(chain), std::string(expected.rbegin(), expected.rend())) << test.name;
        EXPECT_EQ(chain.size(), expected.size()) << test.name;
        EXPECT_EQ(chain.empty(), expected.empty()) << test.name;
    }
}

TEST(ObjectChain, iteratorsStayOnTheirItemsAndEndStaysTheEnd)
{
    ObjectChain chain;
    // Taken while empty, the end is still the end once the chain has grown.
    const ObjectChain::iterator end = chain.end();
    fill(chain, "ac");
    EXPECT_TRUE(end == chain.end());
    auto c = std::next(chain.begin());
    chain.insert(c, item('b'));
    chain.insert(chain.begin(), item('d'));
    EXPECT_EQ(letterOf(*c), 'c');
    EXPECT_TRUE(std::next(c) == end);
    EXPECT_EQ(letterOf(*std::prev(end)), 'c');
    chain.erase(chain.begin());
    chain.moveBefore(chain.begin(), chain, c);
    EXPECT_EQ(forwards(chain), "cab");
    EXPECT_TRUE(chain.begin() == c);
    // An erase gives the next item, or the end.
    EXPECT_EQ(letterOf(*chain.erase(c)), 'a');
    EXPECT_TRUE(chain.erase(std::next(chain.begin())) == chain.end());
    const std::list<BaseObject*> taken = chain.take(chain.begin(), chain.end());
    EXPECT_EQ(taken, std::list<BaseObject*>{item('a')});
    EXPECT_TRUE(chain.begin() == chain.end());
}

TEST(ObjectChain, itemsMoveBetweenChains)
{
    ObjectChain source;
    ObjectChain target;
    fill(source, "ab");
    fill(target, "cd");
    target.moveBefore(std::next(target.begin()), source, source.begin());
    EXPECT_EQ(forwards(source), "b");
    EXPECT_EQ(forwards(target), "cad");
    target.moveBefore(target.end(), source, source.begin());
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(forwards(target), "cadb");
    EXPECT_EQ(backwards(target), "bdac");
    // Ends of two chains differ, even when both are empty.
    ObjectChain other;
    EXPECT_FALSE(source.end() == other.end());
}
