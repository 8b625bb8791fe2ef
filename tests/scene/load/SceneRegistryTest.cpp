#include "core/progress/ProgressManager.h"
#include "scene/graph/Scene.h"
#include "scene/load/SceneMgr.h"
#include "tests/core/watchers/WatchTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <murmurhash.h>

using namespace Zelk::SceneLoad;
using Zelk::SceneGraph::Scene;

namespace {

// Builds a new scene per request; a hook runs inside the build.
class FakeHandler : public SceneHandler
{
public:
    // Nonzero, so that a registered handler's hash differs from the 0 given for an unknown
    // identifier.
    std::uint64_t getContentHash() override { return 7; }
    bool isValid() override { return valid; }
    // The build is counted and its options stored before the hook runs, so a hook that calls back
    // into the registry already sees them. The failure flag is read after the hook.
    std::shared_ptr<Scene> loadScene(const Zelk::SceneGraph::SceneOptions& options, const QSharedPointer<SceneLoaderMgr>&,
                                     const QSharedPointer<Zelk::Core::AbstractProgressManager>&) override
    {
        ++builds;
        lastOptions = options;
        // Calling an empty std::function throws, and most tests set no hook.
        if (during)
            during();
        return failing ? nullptr : std::make_shared<Scene>();
    }
    // The tests read the events straight after this call, so they rely on the registry reacting
    // before the emit returns.
    void announce() { emit newVersionAvailable(); }

    int builds = 0;
    bool valid = true;
    bool failing = false;
    Zelk::SceneGraph::SceneOptions lastOptions;
    std::function<void()> during;
};

// An empty manager rather than a null pointer; the fake handler ignores it.
QSharedPointer<SceneLoaderMgr> noLoaders()
{
    return QSharedPointer<SceneLoaderMgr>::create();
}

// "<id> loaded|unloaded|invalidated" events of a registry.
struct RegistryEvents {
    // Both lambdas capture this, so the object must stay at its address for as long as the
    // registry can emit.
    explicit RegistryEvents(SceneMgr& registry)
    {
        // Without a context object the lambda runs in the emitting thread during the emit, so the
        // lines keep the order of the signals.
        QObject::connect(&registry, &SceneMgr::sceneIsLoadedChanged, [this](const SceneId& id, bool loaded) {
            lines.push_back(id + (loaded ? " loaded" : " unloaded"));
        });
        QObject::connect(&registry, &SceneMgr::sceneInvalidated,
                         [this](const SceneId& id) { lines.push_back(id + " invalidated"); });
    }
    std::vector<std::string> lines;
};

} // namespace

TEST(SceneRegistry, TokensKeepIdentifiersRegistered)
{
    // Held by pointer so that the registry can be destroyed before the token at the end of the
    // test.
    auto registry = std::make_unique<SceneMgr>(noLoaders());
    RegistryEvents events(*registry);
    auto first = std::make_shared<FakeHandler>();
    auto second = std::make_shared<FakeHandler>();
    // The strong pointer is moved into the refused call below, so this weak one shows whether the
    // registry kept a reference.
    std::weak_ptr<FakeHandler> secondAlive = second;

    EXPECT_EQ(registry->registerScene("", first), nullptr);
    std::shared_ptr<SceneRegistrationToken> token = registry->registerScene("a", first);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(registry->registerScene("a", std::move(second)), token) << "the living token comes back";
    EXPECT_TRUE(secondAlive.expired()) << "the registry keeps no reference to the refused handler";
    EXPECT_EQ(registry->getSceneHandler("a"), first);
    EXPECT_TRUE(registry->isSceneLoaded("a")) << "registered: an entry without a scene";
    EXPECT_EQ(registry->getSceneContentHash("a"), 7u);
    EXPECT_EQ(registry->getSceneContentHash("none"), 0u);

    // Dropping the last token removes the handler and the cache entry together. The event list
    // then holds just two lines, so the refused second registration announced nothing.
    token.reset();
    EXPECT_EQ(registry->getSceneHandler("a"), nullptr);
    EXPECT_FALSE(registry->isSceneLoaded("a"));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"a loaded", "a unloaded"}));

    auto third = std::make_shared<FakeHandler>();
    token = registry->registerScene("a", third);
    EXPECT_EQ(registry->getSceneHandler("a"), third);
    registry.reset();
    token.reset(); // outlives the registry: does nothing
}

TEST(SceneRegistry, RemembersScenesWeaklyAndRebuildsStaleOnes)
{
    SceneMgr registry(noLoaders());
    auto handler = std::make_shared<FakeHandler>();
    auto token = registry.registerScene("a", handler);
    // Asking for the loaded scene starts no build: the count is still 1 after the first getScene.
    EXPECT_EQ(registry.getLoadedScene("a"), nullptr);

    std::shared_ptr<Scene> scene = registry.getScene("a", {});
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(registry.getScene("a", {}), scene);
    EXPECT_EQ(registry.getLoadedScene("a"), scene);
    EXPECT_EQ(handler->builds, 1);

    scene.reset(); // nobody holds it: the entry is stale but stays
    EXPECT_TRUE(registry.isSceneLoaded("a"));
    EXPECT_EQ(registry.getLoadedScene("a"), nullptr);
    scene = registry.getScene("a", {});
    EXPECT_EQ(handler->builds, 2);

    // Loading options are state of the registry, not of a request, and reach a handler only when a
    // build runs.
    Zelk::SceneGraph::SceneOptions forced;
    forced.forceMeshPreparation = true;
    {
        // The guard wants a shared pointer but the registry is a local, hence the deleter that
        // does nothing. The guard must exist before the options change, or it would restore the
        // changed ones.
        SceneOptionsGuard guard(QSharedPointer<SceneMgr>(&registry, [](SceneMgr*) {}));
        registry.setLoadOptions(forced);
        EXPECT_EQ(registry.getScene("a", {}), scene) << "options invalidate nothing";
        // Unloading forgets the entry although the test still holds the scene, so the next request
        // builds with the forced options. The second call finds no entry and returns false.
        EXPECT_TRUE(registry.unloadScene("a"));
        EXPECT_FALSE(registry.unloadScene("a"));
        scene = registry.getScene("a", {});
        EXPECT_TRUE(handler->lastOptions.forceMeshPreparation);
    }
    EXPECT_FALSE(registry.getLoadOptions().forceMeshPreparation) << "the guard restores the options";

    handler->failing = true;
    // The scene is still held here, so without this step the registry would return it and the
    // failing build would never run.
    registry.invalidateScene("a");
    EXPECT_EQ(registry.getScene("a", {}), nullptr);
    // A failed build leaves the entry in place, without a scene.
    EXPECT_TRUE(registry.isSceneLoaded("a"));
    EXPECT_EQ(registry.getScene("unknown", {}), nullptr);
}

TEST(SceneRegistry, NewVersionsInvalidateAlsoDuringABuild)
{
    SceneMgr registry(noLoaders());
    RegistryEvents events(registry);
    auto handler = std::make_shared<FakeHandler>();
    auto token = registry.registerScene("b", handler);
    // This way of registering makes no cache entry, which is why the announcement below first
    // reports "a loaded" and then "a invalidated".
    registry.registerSceneHandler("a", handler); // same handler, sorts first
    std::shared_ptr<Scene> sceneB = registry.getScene("b", {});
    events.lines.clear();

    handler->announce();
    EXPECT_EQ(events.lines, (std::vector<std::string>{"a loaded", "a invalidated"})) << "only the first identifier";
    EXPECT_EQ(registry.getScene("b", {}), sceneB);

    // A new version while the build runs: the caller gets the scene, the next request builds.
    auto other = std::make_shared<FakeHandler>();
    auto otherToken = registry.registerScene("c", other);
    other->during = [&] { other->announce(); };
    std::shared_ptr<Scene> first = registry.getScene("c", {});
    ASSERT_NE(first, nullptr);
    // The hook is removed first, otherwise the second build would invalidate its own scene as
    // well. The first scene stays held, so the rebuild comes from the invalidation and not from an
    // expired pointer.
    other->during = nullptr;
    EXPECT_NE(registry.getScene("c", {}), first);
    EXPECT_EQ(other->builds, 2);

    // A build asked for on a thread that is building gives nothing.
    std::shared_ptr<Scene> nested = std::make_shared<Scene>();
    // The variable starts out non-null, so finding null afterwards proves that the hook ran and
    // was refused.
    other->during = [&] { nested = registry.getScene("b", {}); };
    handler->valid = true;
    // The scene of "b" is still held, so it has to be invalidated or the nested request could be
    // answered without a build.
    registry.invalidateScene("b");
    registry.getScene("c", {}); // fresh: no build
    registry.invalidateScene("c");
    registry.getScene("c", {});
    EXPECT_EQ(nested, nullptr);

    // An invalid handler's sources are not invalidated.
    handler->valid = false;
    events.lines.clear();
    registry.invalidateScene("b");
    EXPECT_TRUE(events.lines.empty());

    // Unloading drops the cache entry but not the handler. The sweep that follows goes by cache
    // entries, so it passes over "c" and unregisters "b".
    registry.unloadScene("c");
    registry.unregisterAllScenes();
    EXPECT_NE(registry.getSceneHandler("c"), nullptr) << "no cache entry: stays registered";
    EXPECT_EQ(registry.getSceneHandler("b"), nullptr);
}

TEST(SceneHandlerProviders, TheFileProviderComesFirst)
{
    // Accepts every URL and counts the requests that reach it.
    struct Provider : SceneHandlerProvider {
        int asked = 0;
        std::shared_ptr<SceneHandler> createSceneHandler(const std::string&) override
        {
            ++asked;
            return std::make_shared<FakeHandler>();
        }
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("a.scene");
    QFile(file).open(QIODevice::WriteOnly);
    SceneMgr registry(noLoaders());
    auto provider = std::make_shared<Provider>();
    registry.addSceneHandlerProvider(provider);
    // Adding the same provider twice makes two entries. The count of 1 further down shows that the
    // search ends at the first one that delivers a handler.
    registry.addSceneHandlerProvider(provider);

    EXPECT_NE(std::dynamic_pointer_cast<UrlSceneHandler>(registry.createSceneHandler("file:" + file.toStdString())), nullptr);
    EXPECT_EQ(provider->asked, 0);
    // The scheme is compared with its case, so the file provider declines "FILE:" and the request
    // moves on to the added provider.
    EXPECT_NE(std::dynamic_pointer_cast<FakeHandler>(registry.createSceneHandler("FILE:" + file.toStdString())), nullptr);
    EXPECT_EQ(provider->asked, 1);

    int visited = 0;
    // Returning false ends the walk: the first visit makes the counter 1, and 1 < 1 is false.
    registry.forEachSceneHandlerProvider([&](const std::shared_ptr<SceneHandlerProvider>&) { return ++visited < 1; });
    EXPECT_EQ(visited, 1);
    registry.removeSceneHandlerProvider(provider);
    // Removing null or a provider that was never added changes nothing; the remaining count of 2
    // comes from the one real removal.
    registry.removeSceneHandlerProvider(nullptr);
    registry.removeSceneHandlerProvider(std::make_shared<Provider>());
    visited = 0;
    registry.forEachSceneHandlerProvider([&](const std::shared_ptr<SceneHandlerProvider>&) { return ++visited; });
    EXPECT_EQ(visited, 2) << "the file provider and one of the two entries";
}

TEST(UrlSceneHandlers, HashFilesAndResolvePathsOnce)
{
    QTemporaryDir dir;
    // 13 bytes, that is three blocks of four and a tail of one, so the hash goes through both its
    // block and its tail step.
    const QByteArray bytes = "scene bytes!\x01";
    {
        QFile file(dir.filePath("a.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QFile(dir.filePath("empty.bin")).open(QIODevice::WriteOnly);
    std::uint32_t expected = 0;
    lmmh_x86_32(bytes.constData(), unsigned(bytes.size()), 0, &expected);

    UrlSceneHandlerProvider provider;
    // The hash is compared only where a handler is expected.
    struct Case {
        std::string url;
        bool handler;
        std::uint64_t hash;
    };
    const std::string root = dir.path().toStdString();
    const Case cases[] = {
        {"file:" + root + "/a.bin", true, expected},
        {"file:" + root + "/empty.bin", true, 0},
        {"file:" + root, true, 0}, // a folder
        {"file:" + root + "/missing.bin", false, 0},
        {"file:", false, 0},
        {"", false, 0},
        {"FILE:" + root + "/a.bin", false, 0},
    };
    for (const Case& c : cases) {
        const auto handler = std::dynamic_pointer_cast<UrlSceneHandler>(provider.createSceneHandler(c.url));
        ASSERT_EQ(handler != nullptr, c.handler) << c.url;
        if (handler) {
            EXPECT_EQ(handler->getContentHash(), c.hash) << c.url;
        }
    }

    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process. It is put back before the checks, so a
    // path resolved as late as the hashing would miss the file.
    QDir::setCurrent(dir.path());
    const auto relative = std::dynamic_pointer_cast<UrlSceneHandler>(provider.createSceneHandler("file:a.bin"));
    QDir::setCurrent(previous);
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->getUrl(), QUrl::fromLocalFile(QDir(dir.path()).absoluteFilePath("a.bin")));
    EXPECT_EQ(relative->getContentHash(), expected) << "the path was resolved when the handler was made";
}

// The content hash is MurmurHash3 x86 32-bit, seed 0: the library's own function is the
// reference over every tail length and a block of bytes above 0x7F, and known answers pin it.
TEST(UrlSceneHandlers, ContentHashIsMurmurHash3)
{
    QByteArray bytes;
    // One byte is appended after each check, so the size equals the loop counter. Lengths 0 to 9
    // cover tails of 0 to 3 bytes and up to two full blocks.
    for (int size = 0; size <= 9; ++size) {
        std::uint32_t expected = 0;
        lmmh_x86_32(bytes.constData(), unsigned(bytes.size()), 0, &expected);
        EXPECT_EQ(hashSceneContent(bytes), expected) << "size " << size;
        // Gives 0x7B, 0x8C, 0x9D and so on up to 0xF2, then wraps to 0x03. The second to eighth
        // bytes lie above 0x7F and would expose sign extension in the hash.
        bytes.append(char(0x7B + 17 * size));
    }
    const struct {
        const char* text;
        std::uint32_t hash;
    } known[] = {{"", 0}, {"hello", 0x248bfa47}, {"The quick brown fox jumps over the lazy dog", 0x2e4ff723}};
    for (const auto& k : known)
        EXPECT_EQ(hashSceneContent(k.text), k.hash) << k.text;
}

TEST(UrlSceneHandlers, TheFirstAcceptingPluginBuildsTheScene)
{
    struct Loader : SceneLoader {
        bool gives;
        explicit Loader(bool gives_) : gives(gives_) {}
        Scene* load(const Zelk::SceneGraph::SceneOptions&, Zelk::Core::AbstractProgressManager*) override
        {
            // The scene is handed out as a raw pointer that the loader does not keep, so the
            // caller has to take ownership.
            return gives ? new Scene : nullptr;
        }
    };
    struct Plugin : SceneLoaderPlugin {
        QByteArray accepts;
        bool makesLoader = true;
        bool givesScene = true;
        int asked = 0;
        bool canLoad(const QByteArray& format, const Zelk::SceneGraph::SceneOptions&) override
        {
            ++asked;
            return format == accepts;
        }
        SceneLoader* createLoader(QIODevice* device, const QByteArray&) override
        {
            EXPECT_FALSE(device->isOpen());
            return makesLoader ? new Loader(givesScene) : nullptr;
        }
    };
    QTemporaryDir dir;
    // The mixed case matters: the suffix reaches the plug-ins unchanged, so the one accepting
    // "usda" declines and the next one is chosen.
    QFile(dir.filePath("a.Usda")).open(QIODevice::WriteOnly);
    auto loaders = QSharedPointer<SceneLoaderMgr>::create();
    Plugin other, first, second;
    other.accepts = "usda";
    first.accepts = "Usda";
    second.accepts = "Usda";
    loaders->plugins = {&other, &first, &second};
    UrlSceneHandler handler(QUrl::fromLocalFile(dir.filePath("a.Usda")));

    EXPECT_NE(handler.loadScene({}, loaders, {}), nullptr);
    EXPECT_EQ(second.asked, 0);
    // Once a plug-in has accepted the format its result is final, whether the loader gives no
    // scene or, as below, no loader is made at all.
    first.givesScene = false;
    EXPECT_EQ(handler.loadScene({}, loaders, {}), nullptr);
    first.makesLoader = false;
    EXPECT_EQ(handler.loadScene({}, loaders, {}), nullptr);
    EXPECT_EQ(second.asked, 0) << "later plug-ins are not tried";
    EXPECT_EQ(handler.loadScene({}, {}, {}), nullptr) << "no loader manager";
    UrlSceneHandler missing(QUrl::fromLocalFile(dir.filePath("gone.Usda")));
    EXPECT_EQ(missing.loadScene({}, loaders, {}), nullptr);
    // Validity does not depend on the file being there; only loading fails.
    EXPECT_TRUE(missing.isValid());
}

TEST(UrlSceneHandlers, AChangedFileInvalidatesItsScene)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("watched.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one");
    }
    SceneMgr registry(noLoaders());
    std::vector<SceneId> invalidated;
    QObject::connect(&registry, &SceneMgr::sceneInvalidated, [&](const SceneId& id) { invalidated.push_back(id); });
    // The handler is passed as a temporary, so the test holds no reference of its own and the
    // token must live until the change is noticed.
    auto token = registry.registerScene("w", registry.createSceneHandler("file:" + path.toStdString()));
    ASSERT_NE(token, nullptr);
    VornikTest::settle(200);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("and more");
    }
    // The notice arrives some time after the write, so the condition is waited for instead of
    // being checked once.
    EXPECT_TRUE(VornikTest::waitFor([&] { return !invalidated.empty(); }));
    EXPECT_EQ(invalidated.front(), "w");
}
