#include "TestModel.h"

#include "data/container/FilePathAttributes.h"
#include "data/xml/XmlDataReader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zelk::Data;
using namespace TestModel;

namespace {

using PathTag = MetaTag<"path", true, FilePathConversion>;

// A path beside a text not marked as one.
struct Asset : ContainerStruct
{
    TEST_MODEL_CLASS_META("asset")
    MetaBinder<UrlAttribute, PathTag> path;
    MetaBinder<Attribute<std::string>, MetaTag<"label", true>> label;

    Asset() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override { return visitMembers(f, path, label); }
};

// Paths in every place a read reaches or leaves alone: its own member, a struct member, list
// items and a union's alternative.
struct Holder : ContainerStruct
{
    TEST_MODEL_CLASS_META("holder")
    MetaBinder<UrlAttribute, MetaTag<"file", true, FilePathConversion>> file;
    MetaBinder<Attribute<std::string>, MetaTag<"plain", true>> plain;
    MetaBinder<Asset, MetaTag<"inner", true>> inner;
    MetaBinder<ContainerList<Asset>, MetaTag<"assets", true>> assets;
    MetaBinder<ContainerUnion<Asset, Note>, MetaTag<"pick", true>> pick;

    Holder() { constructor(); }
    bool forEachChild(const ChildVisitor& f) const override
    {
        return visitMembers(f, file, plain, inner, assets, pick);
    }
};

// The values of the attributes, sorted: the read meets them in file order, the walk in tree
// order.
std::vector<std::string> values(const FilePathAttributes& attributes)
{
    std::vector<std::string> texts;
    for (const Attribute<std::string>* attribute : attributes)
        texts.push_back(attribute->value());
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

TEST(FilePathAttributes, walkFindsMarkedTextsAtEveryDepthInTreeOrder)
{
    Holder holder;
    holder.file.setValueWithoutHistory("f");
    holder.plain.setValueWithoutHistory("not a path");
    holder.inner.path.setValueWithoutHistory("i");
    auto* item = new Asset;
    item->path.setValueWithoutHistory("l");
    holder.assets.pushBackWithoutHistory(item);
    auto* alternative = new Asset;
    alternative->path.setValueWithoutHistory("u");
    holder.pick.setValueWithoutHistory(alternative);
    FilePathAttributes found;
    collectFilePathAttributes(&holder, found);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], &holder.file);
    EXPECT_EQ(found[1], &holder.inner.path);
    EXPECT_EQ(found[2], &item->path);
    EXPECT_EQ(found[3], &alternative->path);
    // A branch that is itself a path.
    FilePathAttributes own;
    collectFilePathAttributes(&holder.file, own);
    EXPECT_EQ(own, FilePathAttributes{&holder.file});
}

// The read collects what the walk finds after it, whichever part the file gives: members
// read, absent or repeated, unknown elements, list items, and what a list or a union held
// before the read.
TEST(FilePathAttributes, readCollectsWhatTheWalkFindsAfterIt)
{
    struct Case
    {
        const char* name;
        bool prefilled; // an item in the list and an alternative in the union before the read
        const char* xml;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"own member read", false, "<holder><file v=\"a.png\"/><plain v=\"p\"/></holder>", {"", "a.png"}},
        {"every member absent", false, "<holder/>", {"", ""}},
        {"struct member read", false, "<holder><inner><path v=\"i\"/></inner></holder>", {"", "i"}},
        {"list items read, one path absent", false,
         "<holder><assets><asset><path v=\"1\"/></asset><asset><label v=\"x\"/></asset></assets></holder>",
         {"", "", "", "1"}},
        {"union alternative read", false, "<holder><pick><asset><path v=\"u\"/></asset></pick></holder>",
         {"", "", "u"}},
        {"repeated member and unknown element", false,
         "<holder><file v=\"first\"/><file v=\"second\"/><unknown><path v=\"z\"/></unknown></holder>", {"", "first"}},
        {"list and union kept", true, "<holder><assets><asset><path v=\"new\"/></asset></assets><pick/></holder>",
         {"", "", "before", "kept", "new"}},
        {"union replaced", true, "<holder><pick><note><text v=\"t\"/></note></pick></holder>",
         {"", "", "before"}},
        {"union kept past an element no alternative has", true, "<holder><pick><other/></pick></holder>",
         {"", "", "before", "kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Holder holder;
        if (c.prefilled) {
            auto* item = new Asset;
            item->path.setValueWithoutHistory("before");
            holder.assets.pushBackWithoutHistory(item);
            auto* alternative = new Asset;
            alternative->path.setValueWithoutHistory("kept");
            holder.pick.setValueWithoutHistory(alternative);
        }
        FilePathAttributes collected;
        XmlDataReader reader(QString::fromUtf8(c.xml));
        reader.collectFilePaths(&collected);
        ASSERT_EQ(reader.read(&holder), XmlDataReader::Success) << reader.errorString().toStdString();
        FilePathAttributes walked;
        collectFilePathAttributes(&holder, walked);
        // Each attribute once, and only those of the tree: a replaced alternative is gone.
        std::vector<Attribute<std::string>*> sortedCollected = collected;
        std::vector<Attribute<std::string>*> sortedWalked = walked;
        std::sort(sortedCollected.begin(), sortedCollected.end());
        std::sort(sortedWalked.begin(), sortedWalked.end());
        EXPECT_EQ(sortedCollected, sortedWalked);
        EXPECT_EQ(values(walked), c.expected);
    }
}
