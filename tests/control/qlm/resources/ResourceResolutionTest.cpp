/*
 * Covers how a resource's bytes are found, loaded, watched and written back. A ResourceListener
 * describes one resource and hands out shared handles to resolvers, one per UDIM tile or a single
 * one for an ordinary file, and the resolvers do the loading and committing. Changes travel the
 * other way: an edit or a file event reaches the resolver, which signals, and the listener passes
 * this on as contentChanged. Much of the checking concerns lifetime, since a handle can outlive
 * the resolver inside it.
 */
#include "ResourcesFixture.h"

#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "control/qlm/resources/UVTileUsageRecorder.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace Zelk::QLMDataControl;
using Zelk::Core::UVTileCoordinate;
using VornikTest::ResourcesTest;
using VornikTest::waitFor;

namespace {

// The pointer is borrowed from the handle, so it must not be kept longer than the handle or used
// after the resource is deleted.
ResourceResolver* resolverOf(const ResolverHandle& handle)
{
    return resolverAs<ResourceResolver>(handle);
}

} // namespace

TEST_F(ResourcesTest, ListenersReadTheResourceAndShareOneResolverPerTile)
{
    open(QStringLiteral("textures.qlm"));
    const struct
    {
        std::string id;
        // In these cases 0 is a linked file, 1 a copied file and 2 embedded data. Only the last
        // two count as having a source.
        int kind;
        QString file; // relative to the package; empty for embedded data
        bool udim;
        bool exists;
    } cases[] = {
        {"pattern", 0, "maps/pattern.png", false, true},
        {"tiles", 0, "maps/tile.$(udim).png", true, true},
        {"copy", 1, "maps/pattern.png", false, true},
        {"embedded", 2, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ResourceListener* listener = ResourceListener::sGetListener(resource(c.id));
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(ResourceListener::sGetListener(resource(c.id)), listener);
        EXPECT_EQ(listener->getSourceKind(), c.kind);
        EXPECT_EQ(listener->hasSource(), c.kind != 0);
        // QFileInfo leaves an empty path empty instead of turning it into the working directory,
        // so the embedded case can be compared with an empty string.
        EXPECT_EQ(QFileInfo(listener->getFilePath()).absoluteFilePath(),
                  c.file.isEmpty() ? QString() : path(c.file));
        EXPECT_EQ(listener->isUdim(), c.udim);
        EXPECT_EQ(listener->exists(), c.exists);
    }
    ResourceListener* pattern = ResourceListener::sGetListener(resource("pattern"));
    EXPECT_EQ(pattern->getResolver({3, 4}), pattern->getResolver(UVTileCoordinate::invalid))
        << "one resolver whatever the tile";
    EXPECT_EQ(pattern->getType(), "bitmap");
    EXPECT_EQ(pattern->getColorSpace(), "sRGB");

    // UDIM tiles nobody uses live only as long as their holder.
    ResourceListener* tiles = ResourceListener::sGetListener(resource("tiles"));
    // The returned handle is a temporary that dies at the end of this statement. The weak pointer
    // expires with it, which shows that the listener keeps no strong reference to an unused tile.
    std::weak_ptr<std::unique_ptr<Resolver>> dropped = tiles->getResolver({1, 0});
    EXPECT_TRUE(dropped.expired());
    // While one holder keeps the handle, asking again for the same tile gives the same resolver,
    // and another tile gives a different one.
    auto held = tiles->getResolver({1, 0});
    EXPECT_EQ(tiles->getResolver({1, 0}), held);
    EXPECT_NE(tiles->getResolver({0, 0}), held);
    // The tile number is 1001 + u + 10 * v, so {1, 0} becomes 1002.
    EXPECT_EQ(resolverOf(held)->getFilePath(), path("maps/tile.1002.png"));
    QList<UVTileCoordinate> found = tiles->getUdimTiles();
    // Sorted first so that the test doesn't depend on the order in which the tiles are found.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<UVTileCoordinate>{{0, 0}, {1, 0}}));

    // The resource goes: its listener destroys the resolvers under their holders' feet.
    auto patternResolver = pattern->getResolver(UVTileCoordinate::invalid);
    auto& content = package_->content;
    // The element is matched by address, and the loop breaks at once because the erase removes
    // what the iterator points to.
    for (auto it = content.begin(); it != content.end(); ++it)
        if (*it == resource("pattern").get()) {
            content.eraseWithoutHistory(it); // deletes the resource
            break;
        }
    // The outer shared pointer is alive because this test holds it, while the resolver inside is
    // gone. Testing the handle alone is therefore not enough.
    ASSERT_TRUE(patternResolver);
    EXPECT_FALSE(*patternResolver);
    // resource() no longer finds the identifier and returns an empty box, for which there is no
    // listener.
    EXPECT_EQ(ResourceListener::sGetListener(resource("pattern")), nullptr);
}

TEST_F(ResourcesTest, ResolversLoadLinkedCopiedAndEmbeddedBytes)
{
    open(QStringLiteral("textures.qlm"));
    const QByteArray pattern = bytes(path("maps/pattern.png"));
    ASSERT_FALSE(pattern.isEmpty());
    // The three resources store the same picture in three ways, so one expected byte array serves
    // them all.
    for (const char* id : {"pattern", "copy", "embedded"}) {
        SCOPED_TRACE(id);
        auto handle = ResourceListener::sGetListener(resource(id))->getResolver(UVTileCoordinate::invalid);
        ResourceResolver* resolver = resolverOf(handle);
        ASSERT_NE(resolver, nullptr);
        EXPECT_TRUE(resolver->isAvailable());
        EXPECT_EQ(resolver->getData(), pattern);
        // Asked after getData(), which loads on demand and leaves the bytes in the resolver.
        EXPECT_TRUE(resolver->hasData());
    }
    auto measure = ResourceListener::sGetListener(resource("measure"))->getResolver(UVTileCoordinate::invalid);
    EXPECT_EQ(resolverOf(measure)->getData(), bytes(path("maps/measure.mbsdf")));

    // A tile without a file: empty data and one warning per attempt.
    VornikTest::ScopedWarnings warnings;
    // Tile {5, 0} is number 1006, and the data has files only for 1001 and 1002. A resolver is
    // still created, since a missing file is no reason to refuse the tile.
    auto missing = ResourceListener::sGetListener(resource("tiles"))->getResolver({5, 0});
    EXPECT_FALSE(resolverOf(missing)->isAvailable());
    EXPECT_TRUE(resolverOf(missing)->getData().isEmpty());
    // The second call is deliberate: a failed load is not remembered, so each getData() tries
    // again and warns again. That makes two warnings, and isAvailable() adds none.
    EXPECT_TRUE(resolverOf(missing)->getData().isEmpty());
    EXPECT_EQ(warnings.list(), (QStringList{"QLMDataControl/ResourceResolver: Unreachable resource",
                                            "QLMDataControl/ResourceResolver: Unreachable resource"}));
}

// The stored length must not be trusted when memory is reserved, because the data can claim any
// size.
TEST_F(ResourcesTest, EmbeddedDataWithALyingLengthIsRefused)
{
    // qCompress puts the uncompressed size into the first four bytes, big-endian. Overwriting just
    // those leaves a valid stream behind a false length.
    QByteArray lying = qCompress(QByteArray(64, 'x'));
    qToBigEndian<quint32>(0x7FFFFFF0u, lying.data()); // claims 2 GiB from a few bytes
    const struct
    {
        QByteArray input;
        QByteArray output;
    } cases[] = {
        {QByteArray(), QByteArray()},
        {qCompress(QByteArray("abc")), QByteArray("abc")},
        {lying, QByteArray()},
        {QByteArray("\x00\x00", 2), QByteArray()},
    };
    // The two-byte input is shorter than the four-byte length itself. It is built with an explicit
    // size because a plain C string would end at its first zero byte.
    for (const auto& c : cases)
        EXPECT_EQ(uncompressData(c.input), c.output) << c.input.toHex().toStdString();
}

TEST_F(ResourcesTest, CommitWritesFilesAndEmbeddedData)
{
    open(QStringLiteral("textures.qlm"));
    auto linked = ResourceListener::sGetListener(resource("profile"))->getResolver(UVTileCoordinate::invalid);
    // Without new data a commit succeeds and does nothing, so callers needn't check for changes
    // first.
    EXPECT_TRUE(resolverOf(linked)->commit()) << "nothing to write";
    resolverOf(linked)->setData("IESNA:LM-63-2002\n");
    EXPECT_TRUE(resolverOf(linked)->commit());
    EXPECT_EQ(bytes(path("maps/profile.ies")), QByteArray("IESNA:LM-63-2002\n"));

    auto embedded = ResourceListener::sGetListener(resource("embedded"))->getResolver(UVTileCoordinate::invalid);
    // Cleared after the package is open, so that the count below covers this commit alone.
    commands.clear();
    resolverOf(embedded)->setData("new bytes");
    EXPECT_TRUE(resolverOf(embedded)->commit());
    const auto* source = resource("embedded")->source.valueAs<Zelk::QLMData::Content::BinEmbedded>();
    // The stored length is that of the plain bytes: "new bytes" has 9, whatever the compressed or
    // base64 text measures.
    EXPECT_EQ(source->datalength.value(), 9u);
    // The text is base64 around compressed data, so reading it back undoes the layers in the
    // opposite order.
    EXPECT_EQ(uncompressData(QByteArray::fromBase64(QByteArray::fromStdString(source->strdata.value()))),
              QByteArray("new bytes"));
    // Length and text must change in the same modification, or a single undo would leave them at
    // odds.
    EXPECT_EQ(commands.size(), 1u) << "one undoable modification";
}

// A file that cannot be written fails the commit with the system's reason; the bytes stay
// set, and the next commit writes them.
TEST_F(ResourcesTest, ACommitThatCannotWriteTheFileSaysWhyAndKeepsTheBytes)
{
    open(QStringLiteral("textures.qlm"));
    auto linked = ResourceListener::sGetListener(resource("profile"))->getResolver(UVTileCoordinate::invalid);
    const QString file = path("maps/profile.ies");
    ASSERT_TRUE(QFile::remove(file));
    // A directory in the file's place can't be opened for writing by any user, whereas removed
    // write permission would not stop a privileged one.
    ASSERT_TRUE(QDir().mkdir(file));
    resolverOf(linked)->setData("IESNA:LM-63-2002\n");
    EXPECT_FALSE(resolverOf(linked)->commit());
    // This is the operating system's own wording for that error, so the comparison depends on the
    // platform and its language.
    EXPECT_EQ(resolverOf(linked)->failure(), QStringLiteral("Is a directory"));
    // rmdir succeeds only on an empty directory, so this also shows that the failed commit left
    // nothing inside.
    ASSERT_TRUE(QDir().rmdir(file));
    // There is no second setData() here: the resolver must still hold the bytes from before the
    // failure.
    EXPECT_TRUE(resolverOf(linked)->commit());
    EXPECT_EQ(bytes(file), QByteArray("IESNA:LM-63-2002\n"));
}

TEST_F(ResourcesTest, ANewFilePathReachesEveryLiveResolver)
{
    open(QStringLiteral("textures.qlm"));
    ResourceListener* listener = ResourceListener::sGetListener(resource("pattern"));
    auto handle = listener->getResolver(UVTileCoordinate::invalid);
    // Loads the data first. The change of path then has something to unload, which accounts for
    // the first of the two signals counted below.
    EXPECT_FALSE(resolverOf(handle)->getData().isEmpty());
    int changes = 0;
    int contentChanges = 0;
    // The scoped connection is declared after the counter and ends before it, so the lambda never
    // outlives what it refers to.
    const boost::signals2::scoped_connection counting = resolverOf(handle)->changed.connect([&] { ++changes; });
    const QObject scope; // the connections end with the test
    QObject::connect(listener, &ResourceListener::contentChanged, &scope, [&] { ++contentChanges; });
    edit([&](Zelk::Data::ModificationContext& context) {
        resource("pattern")->filepath.setValue(context, path("maps/hdr.exr").toStdString());
    });
    EXPECT_EQ(changes, 2) << "unloaded with data, then told once more";
    // The listener announces each change of its resolver, so both counters agree.
    EXPECT_EQ(contentChanges, 2);
    // The handle taken before the edit now serves the new file, so holders need not fetch another
    // one.
    EXPECT_EQ(resolverOf(handle)->getData(), bytes(path("maps/hdr.exr")));

    int cooking = 0;
    const QObject cookingScope;
    QObject::connect(listener, &ResourceListener::cookingAttributeChanged, &cookingScope, [&] { ++cooking; });
    edit([&](Zelk::Data::ModificationContext& context) { resource("pattern")->colorSpace.setValue(context, "Linear"); });
    edit([&](Zelk::Data::ModificationContext& context) { resource("pattern")->cookedFormat.setValue(context, 3u); });
    // The two edits above raise the signal once between them, not once each.
    EXPECT_EQ(cooking, 1);
}

TEST_F(ResourcesTest, AFileChangedOnDiskIsNoticedThroughTheWatchers)
{
    open(QStringLiteral("textures.qlm"));
    ResourceListener* listener = ResourceListener::sGetListener(resource("profile"));
    auto handle = listener->getResolver(UVTileCoordinate::invalid);
    ResourceResolver* resolver = resolverOf(handle);
    EXPECT_FALSE(resolver->getData().isEmpty());
    // The watches are set up a little later, not inside getResolver(). Changing the file before
    // both paths are listed could go unnoticed.
    ASSERT_TRUE(waitFor([&] { return resolver->watchedPaths().size() == 2; }));
    // The folder is watched along with the file itself.
    EXPECT_EQ(resolver->watchedPaths(), (QStringList{path("maps/profile.ies"), path("maps")}));

    int contentChanges = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(listener, &ResourceListener::contentChanged, &scope, [&] { ++contentChanges; });
    {
        // The inner block closes the file, which flushes the appended text before the wait begins.
        QFile file(path("maps/profile.ies"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n1 2 3\n");
    }
    // One write may cause several file events, so the test asks for at least one signal and not an
    // exact number.
    ASSERT_TRUE(waitFor([&] { return contentChanges > 0; }));
    EXPECT_EQ(resolver->getData(), bytes(path("maps/profile.ies")));

    // Deleted: the bytes go and the resolver says so.
    contentChanges = 0;
    ASSERT_TRUE(QFile::remove(path("maps/profile.ies")));
    ASSERT_TRUE(waitFor([&] { return contentChanges > 0; }));
    // The old bytes must not remain after the deletion, or readers would go on using a file that
    // no longer exists.
    EXPECT_FALSE(resolver->hasData());
    EXPECT_FALSE(listener->exists());
}

TEST_F(ResourcesTest, RecordedTilesKeepTheirResolversAlive)
{
    // The recorder is found through a process-wide table, which is how the listener learns of it
    // without being given a pointer.
    auto* registry = Zelk::Core::ComponentsTable::instance();
    const QSharedPointer<UVTileUsageRecorder> recorder = registry->add(new UVTileUsageRecorder);
    // Recorded before the package is opened, so the listener must also honour tiles that were in
    // use before it existed.
    recorder->useTile({1, 0});
    open(QStringLiteral("textures.qlm"));
    ResourceListener* listener = ResourceListener::sGetListener(resource("tiles"));
    // Held weakly on purpose: with a strong handle the test itself would keep the resolver alive
    // and prove nothing.
    std::weak_ptr<std::unique_ptr<Resolver>> used = listener->getResolver({1, 0});
    EXPECT_FALSE(used.expired()) << "kept by the listener";
    int contentChanges = 0;
    const QObject scope; // the connections end with the test
    QObject::connect(listener, &ResourceListener::contentChanged, &scope, [&] { ++contentChanges; });
    // The temporary from lock() keeps the resolver alive until the reload has returned.
    EXPECT_TRUE(resolverOf(used.lock())->reload());
    EXPECT_EQ(contentChanges, 1);

    // This use comes while the listener already exists, the opposite order to the first tile. The
    // temporary handle below must survive all the same.
    recorder->useTile({0, 0});
    EXPECT_FALSE(std::weak_ptr<std::unique_ptr<Resolver>>(listener->getResolver({0, 0})).expired());
    // The tile was recorded once, so this is its last release and the listener drops its handle
    // straight away.
    recorder->unuseTile({1, 0});
    EXPECT_TRUE(used.expired());
}
