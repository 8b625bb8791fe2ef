/*
 * Checks a cache configuration that owns its strings and also exposes a plain record of raw
 * pointers into them, and the function that makes one from an optional directory. The first test
 * copies and moves a configuration and destroys the source, then compares addresses. The
 * CacheConfigLog tests install a recording log delegate and call that function with no directory,
 * a new one and one that cannot be made, checking both the result and what was logged.
 */
#include "rendering/vumo/PipelineCacheConfig.h"

#include "tests/support/LogRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using VornikTest::LoggedMessage;
using VornikTest::LogRecorder;
using Zelk::VumoUtils::makePipelineCacheConfig;
using Zelk::VumoUtils::PipelineCacheConfig;

void expectRecordPointsIntoItsOwnStrings(const PipelineCacheConfig& config)
{
    EXPECT_EQ(config.record().reserved, 0u);
    // EXPECT_EQ on char pointers compares addresses, not text, so a record aimed at an equal
    // string elsewhere fails.
    EXPECT_EQ(config.record().name, config.applicationName().c_str());
    EXPECT_EQ(config.record().directory, config.directory().c_str());
    EXPECT_EQ(config.record().writeBack, 1u);
}

// Short strings live inside the string objects: a copy or move that kept the source's pointers
// would point into the source.
TEST(PipelineCacheConfig, copiesAndMovesPointAtTheirOwnStrings)
{
    auto source = std::make_unique<PipelineCacheConfig>("/c", "atelion", "/c/s");
    const PipelineCacheConfig copy(*source);
    std::optional<PipelineCacheConfig> moved(std::move(*source));
    // The source is freed before the checks, so neither object may lean on its memory.
    source.reset();
    expectRecordPointsIntoItsOwnStrings(copy);
    expectRecordPointsIntoItsOwnStrings(*moved);
    EXPECT_STREQ(copy.record().name, "atelion");
    EXPECT_STREQ(moved->record().directory, "/c");
}

class CacheConfigLog : public ::testing::Test
{
protected:
    CacheConfigLog()
        : recorder(new LogRecorder)
        , guard(recorder)
    {
    }

    // Declared before guard, which is initialised from it and is destroyed first.
    QSharedPointer<LogRecorder> recorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard;
    QTemporaryDir root;
};

TEST_F(CacheConfigLog, noDirectoryDisablesTheCaches)
{
    EXPECT_FALSE(makePipelineCacheConfig(std::nullopt));
    EXPECT_EQ(recorder->messages, QList<LoggedMessage>({{0, QStringLiteral("Internal"),
                                                         QStringLiteral("Pipeline and shader cache disabled.")}}));
}

TEST_F(CacheConfigLog, createsTheDirectoryWithItsParents)
{
    // The path resolves to a/cache; the temporary root starts empty, so the parent "a" has to be
    // made as well.
    const QDir directory(root.filePath(QStringLiteral("a/b/../cache")));
    const std::optional<PipelineCacheConfig> config = makePipelineCacheConfig(directory);
    ASSERT_TRUE(config);
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("a/cache"))).exists());
    EXPECT_EQ(config->directory(), directory.absolutePath().toStdString());
    EXPECT_EQ(config->applicationName(), "atelion");
    EXPECT_EQ(config->shaderCachePath(), directory.absoluteFilePath(QStringLiteral("shader_cache")).toStdString());
    expectRecordPointsIntoItsOwnStrings(*config);
}

TEST_F(CacheConfigLog, directoryThatCannotBeCreatedWarnsOnceWithItsAbsolutePath)
{
    // A plain file stands where a parent directory is needed, so creation fails whatever the
    // permissions.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QDir directory(root.filePath(QStringLiteral("file/cache")));
    EXPECT_FALSE(makePipelineCacheConfig(directory));
    EXPECT_EQ(recorder->messages,
              QList<LoggedMessage>({{1, QStringLiteral("Internal"),
                                     QStringLiteral("Failed to create cache directory: \"%1\".")
                                         .arg(root.filePath(QStringLiteral("file/cache")))}}));
}

} // namespace
