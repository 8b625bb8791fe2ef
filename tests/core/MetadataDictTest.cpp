#include "core/MetadataDict.h"

#include <gtest/gtest.h>


using Zelk::Core::MetadataDict;

namespace {

// The keys the dictionary announces, in order.
struct MetadataKeyRecorder {
    explicit MetadataKeyRecorder(MetadataDict& dict)
    {
        QObject::connect(&dict, &MetadataDict::metaDataChanged, [this](const QString& key) { keys.append(key); });
    }
    QStringList keys;
};

} // namespace

TEST(MetadataDict, SignalsOnlyRealChangesAfterTheMapHoldsThem)
{
    MetadataDict dict;
    MetadataKeyRecorder spy(dict);
    QVariant seen;
    QObject::connect(&dict, &MetadataDict::metaDataChanged, [&](const QString& key) { seen = dict.value(key); });

    EXPECT_TRUE(dict.keys().isEmpty());
    dict.setValue("b", 1);
    dict.setValue("b", 1);    // equal: silent
    dict.setValue("b", 2);    // different: emits again
    dict.setValue("a", QVariant()); // an invalid value under a new key still inserts
    EXPECT_EQ(spy.keys, QStringList({"b", "b", "a"}));
    EXPECT_FALSE(seen.isValid()) << "the slot reads the stored invalid value";
    EXPECT_EQ(dict.value("b"), QVariant(2));
    EXPECT_EQ(dict.keys(), QStringList({"a", "b"}));
    EXPECT_FALSE(dict.value("missing").isValid());
    EXPECT_FALSE(dict.value("missing").toBool());
}

TEST(MetadataDict, RemoveAndClearEmitPerRemovedKeyInAscendingOrder)
{
    MetadataDict dict;
    dict.setValue("c", 3);
    dict.setValue("a", 1);
    dict.setValue("b", 2);
    MetadataKeyRecorder spy(dict);
    QStringList presentAtSignal;
    QObject::connect(&dict, &MetadataDict::metaDataChanged,
                     [&](const QString& key) { presentAtSignal.append(dict.keys().contains(key) ? "yes" : "no"); });

    EXPECT_FALSE(dict.remove("missing"));
    EXPECT_TRUE(spy.keys.isEmpty());
    EXPECT_TRUE(dict.remove("b"));
    dict.clear();
    EXPECT_EQ(spy.keys, QStringList({"b", "a", "c"}));
    EXPECT_EQ(presentAtSignal, QStringList({"no", "no", "no"}));
    spy.keys.clear();
    dict.clear();
    EXPECT_TRUE(spy.keys.isEmpty());
}

TEST(MetadataDict, AKeyTakenFromTheDictionaryItselfStaysValidWhileItChanges)
{
    MetadataDict dict;
    dict.setValue("layer_name", QString("scene1"));
    const QStringList keys = dict.keys();
    // The key and value refer into a copy sharing the map's data.
    dict.setValue(keys.first(), dict.value(keys.first()).toString() + "x");
    EXPECT_EQ(dict.value("layer_name").toString(), "scene1x");
}
