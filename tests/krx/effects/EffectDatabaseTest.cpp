// The effect module without a device: the database's cache and loaders, property layouts,
// variant pipelines, reload and release; the pipeline description helper's declared layouts and
// descriptions; and materials over effects, also across a reload that changes the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "tests/krx/ReflectionFixtures.h"
#include "krx/renderer/BatchDestroy.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/effects/EffectPassDesc.h"
#include "krx/effects/Material.h"
#include "krx/renderer/Renderer.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/shaders/ShaderConfig.h"
#include "krx/shaders/ShaderReflection.h"
#include "krx/StaticModules.h"

namespace {

// A render pipeline module that hands out numbered pipelines and records their fate.
struct KrxFakePipelines {
    // One shared instance, since the functions in the pipeline table are plain pointers without a
    // context. The fixture's SetUp resets it for each test.
    static KrxFakePipelines& get()
    {
        static KrxFakePipelines fake;
        return fake;
    }
    static KRXRenderPipeline* create(const KRXRenderPipelineDesc* desc, KRXResourceContext*)
    {
        auto& self = get();
        self.created.push_back(std::make_unique<KRXRenderPipeline>());
        // Handles count from 1 in the order of creation, so a test can tell from a handle which
        // request built the pipeline.
        self.created.back()->handle = uint32_t(self.created.size());
        self.stageCounts.push_back(desc->stageCount);
        return self.created.back().get();
    }
    // Notes the handle only. The object itself stays in `created`, so its address is not reused
    // within a test.
    static void destroy(KRXRenderPipeline* pipeline) { get().destroyed.push_back(pipeline->handle); }
    static void flush() { ++get().flushes; }
    std::vector<std::unique_ptr<KRXRenderPipeline>> created;
    std::vector<uint32_t> stageCounts;
    std::vector<uint32_t> destroyed;
    int flushes = 0;
};

// One loader's description: its properties, versions and what its program answers.
struct KrxFakeDesc {
    // Owns the text that the name pointers in `properties` refer to.
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<KRXEffectProperty> properties;
    uint64_t version = 1;
    // The version that reload() installs. It equals `version` by default, so a reload reports no
    // change unless a test raises it.
    uint64_t reloadedVersion = 1;
    // A value other than 0 makes getProgram refuse; descResult does the same for getDesc.
    int32_t programResult = 0;
    int32_t descResult = 0;
    int programCalls = 0, handleDestroys = 0, releases = 0;

    void setProperties(std::vector<std::pair<const char*, int32_t>> list)
    {
        names.clear();
        properties.clear();
        for (const auto& [name, type] : list)
            names.push_back(name);
        // A second loop, run once `names` is complete. Taking the pointers while the vector still
        // grows would leave them dangling when its strings move.
        for (size_t i = 0; i < list.size(); ++i)
            properties.push_back({names[i].c_str(), list[i].second});
    }
    // The record carries the address of this object, so the object has to stay in place and
    // outlive the effects made from it.
    KRXEffectDesc desc()
    {
        return {this, release, getProgram, getProperties, getVersion, reload};
    }
    static KrxFakeDesc& of(void* userData) { return *static_cast<KrxFakeDesc*>(userData); }
    static void release(void* userData) { ++of(userData).releases; }
    static int32_t getProgram(void* userData, const KRXEffectVariantKey*, KRXPipelineDescHandle* out)
    {
        KrxFakeDesc& self = of(userData);
        // Counted before the refusal, so the tests also see the calls that were turned down.
        ++self.programCalls;
        // On a refusal `out` is not written, so there is no handle for the caller to destroy.
        if (self.programResult != 0)
            return self.programResult;
        *out = {userData, destroyHandle, getDesc};
        return 0;
    }
    static void destroyHandle(void* object) { ++of(object).handleDestroys; }
    static int32_t getDesc(void* object, const KRXEffectVariantKey*, KRXEffectPipelineDesc* out)
    {
        // The stage count is filled in even when the result is a refusal; the fake pipelines
        // record it, which shows that this description reached them.
        out->stageCount = 2;
        return of(object).descResult;
    }
    static void getProperties(void* userData, uint32_t* count, const KRXEffectProperty** properties)
    {
        *count = uint32_t(of(userData).properties.size());
        *properties = of(userData).properties.data();
    }
    static uint64_t getVersion(void* userData) { return of(userData).version; }
    // Only the version changes here. A test that edits the properties does so before it asks for
    // the reload.
    static uint64_t reload(void* userData)
    {
        KrxFakeDesc& self = of(userData);
        self.version = self.reloadedVersion;
        return self.version;
    }
};

// A loader listener answering the names it holds; it scribbles over `out` before refusing.
struct KrxFakeLoader {
    std::map<std::string, KrxFakeDesc*> descs;
    int calls = 0;
    std::vector<KRXEffectDesc> seen; // `out` as each call received it
    // Holds the loader's own address as context, so a KrxFakeLoader must not be moved or copied
    // once it has been added.
    IKRXEffectDescLoader record{this, load};
    static int32_t load(void* context, const char* name, KRXEffectDesc* out)
    {
        auto& self = *static_cast<KrxFakeLoader*>(context);
        ++self.calls;
        // Taken before anything is written, so it shows the state in which the database handed the
        // record over.
        self.seen.push_back(*out);
        const auto it = self.descs.find(name);
        if (it == self.descs.end()) {
            // Fills the record with junk before refusing. If the database did not clear it between
            // loaders, the junk would show up in the next loader's `seen`.
            std::memset(out, 0x5a, sizeof *out);
            return -3;
        }
        *out = it->second->desc();
        return 0;
    }
};

// Sets up the effect and material modules over fake pipelines and a fake batch table, with the
// real shader configuration. Tests add their own loaders and receive the log through `sink`.
class KrxEffectModuleTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        // Clears the pipelines, counts and handles left by the previous test, so numbering starts
        // at 1 again.
        KrxFakePipelines::get() = {};
        manager->registerInterface("IKRXRenderPipeline", sizeof pipelineTable, &pipelineTable);
        manager->registerInterface("IKRXBatchDestroy", sizeof batchTable, &batchTable);
        IKRXHasher* hasher = nullptr;
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
        // The configurations need the hasher, which is why it is requested from the registry
        // first.
        Zelk::KRX::bindShaderConfigs(hasher);
        Zelk::KRX::resetShaderConfigs();
        manager->registerInterface("IKRXShaderConfig", sizeof(IKRXShaderConfig), &Zelk::KRX::shaderConfigTable());
        // The fakes and the shader configuration are registered by now, so the modules find them
        // as soon as their entries run.
        krxEffectModuleEntry(manager, 0);
        krxMaterialModuleEntry(manager, 0);
        krxRequest(manager, "IKRXEffectDB", sizeof(IKRXEffectDB), &db);
        krxRequest(manager, "IKRXEffectPipelineDescHelper", sizeof(IKRXEffectPipelineDescHelper), &helper);
        krxRequest(manager, "IKRXMaterial", sizeof(IKRXMaterial), &materials);
        logger->addSink(&sink.sink);
    }
    void TearDown() override
    {
        for (const IKRXEffectDescLoader& record : added)
            manager->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), &record);
        logger->removeSink(&sink.sink);
        // The same order as a real unload: the PreUnload callbacks first, then the entries, with
        // materials going before the effects they refer to.
        Zelk::VumoUtils::runLoaderEvent(manager, "VumoLoaderEvent_PreUnload");
        krxMaterialModuleEntry(manager, 1);
        krxEffectModuleEntry(manager, 1);
        manager->unregisterInterface("IKRXShaderConfig", sizeof(IKRXShaderConfig));
        Zelk::KRX::resetShaderConfigs();
        manager->unregisterInterface("IKRXBatchDestroy", sizeof batchTable);
        manager->unregisterInterface("IKRXRenderPipeline", sizeof pipelineTable);
        KrxServicesTest::TearDown();
    }
    // Tests that cache effects clear the cache before their descriptions go out of scope.
    void add(KrxFakeLoader& loader)
    {
        manager->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader), &loader.record);
        added.push_back(loader.record); // a copy: the loader itself is gone by teardown
    }
    // An effect made by the factory alone (the cache holds no reference).
    KRXEffect* make(KrxFakeDesc& desc)
    {
        // The record lives for this call only; what stays valid afterwards is the description
        // behind its userData pointer.
        const KRXEffectDesc record = desc.desc();
        return Zelk::KRX::createEffect(&record);
    }
    // Gives up one reference the way a holder does: lower the count, and call the header's release
    // when it reaches 0.
    static void drop(KRXEffect* effect)
    {
        if (--effect->reference.refCount <= 0)
            effect->reference.release(&effect->reference);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& message : sink.messages)
            result.push_back(message.text);
        return result;
    }

    // Only create and destroy are filled in. The other four slots are null, so a test must not
    // take a path that calls them.
    const IKRXRenderPipeline pipelineTable{KrxFakePipelines::create, KrxFakePipelines::destroy, nullptr, nullptr,
                                           nullptr, nullptr};
    // Built by a function so that just `flush` is set by name and all other members stay zero.
    const IKRXBatchDestroy batchTable = [] {
        IKRXBatchDestroy table{};
        table.flush = KrxFakePipelines::flush;
        return table;
    }();
    IKRXEffectDB* db = nullptr;
    IKRXEffectPipelineDescHelper* helper = nullptr;
    IKRXMaterial* materials = nullptr;
    KrxRecordingSink sink;
    std::vector<IKRXEffectDescLoader> added; // the records added, removed again at teardown
};

TEST_F(KrxEffectModuleTest, GetEffectAsksTheLoadersInOrderOnceAndCachesTheWinner)
{
    KrxFakeDesc desc;
    // The loader without descriptions refuses all names. It is added first, so each uncached
    // request passes through it before reaching the other.
    KrxFakeLoader refusing, answering;
    answering.descs["glow"] = &desc;
    add(refusing);
    add(answering);

    KRXEffect* effect = db->getEffect("glow");
    ASSERT_NE(effect, nullptr);
    // The single reference belongs to the cache. getEffect does not raise the count for its
    // caller, as the second request below confirms, so a caller that keeps the effect has to add a
    // reference itself.
    EXPECT_EQ(effect->reference.refCount, 1);
    EXPECT_EQ(effect->reference.owner, effect);
    // The second loader saw a zero-filled record, not the first one's leftovers.
    ASSERT_EQ(answering.seen.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&answering.seen[0]), sizeof(KRXEffectDesc)),
              std::string(sizeof(KRXEffectDesc), '\0'));
    EXPECT_EQ(Zelk::KRX::effectDescOf(effect).userData, &desc);

    EXPECT_EQ(db->getEffect("glow"), effect);
    // One call to each loader for the first request and none for the second, which the cache
    // answers.
    EXPECT_EQ(refusing.calls + answering.calls, 2);
    EXPECT_EQ(effect->reference.refCount, 1);

    // Unknown names are never cached: every call asks again and says so once.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(db->getEffect("nowhere"), nullptr);
        // One call was made for "glow", and each round adds one more, so an unknown name reaches
        // the loaders every time.
        EXPECT_EQ(refusing.calls, 1 + i);
        EXPECT_EQ(answering.calls, 1 + i);
    }
    EXPECT_EQ(db->getEffect(nullptr), nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Effect not found: nowhere", "Effect not found: nowhere",
                                                 "Effect not found: (null)"}));
    EXPECT_EQ(sink.messages[0].category, "KRXEffectCache");
    db->clear(); // before the descriptions go
}

TEST_F(KrxEffectModuleTest, PropertiesArePackedInDeclarationOrderAndFoundByName)
{
    // Property types and the offsets and total size expected for them.
    struct Case {
        std::vector<std::pair<const char*, int32_t>> properties;
        std::vector<uint32_t> offsets;
        uint32_t size;
    };
    // Each offset is the sum of the sizes before it, with no padding. In the first row type 1
    // takes 4 bytes, type 3 takes 12 and type 2 takes 8, giving 0, 4, 16 and 24; the last 4 bytes
    // bring the size to 28. In the second row type 9 takes none, so "b" shares offset 0 with "a".
    const Case cases[] = {
        {{{"a", 1}, {"b", 3}, {"c", 2}, {"d", 7}}, {0, 4, 16, 24}, 28},
        {{{"a", 9}, {"b", 4}, {"c", 0}}, {0, 0, 16}, 20}, // an unknown type adds no bytes
        {{{"u", 0}, {"buffer", 5}, {"texture", 6}, {"v", 4}}, {0, 4, 8, 12}, 28},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        KrxFakeDesc desc;
        desc.setProperties(c.properties);
        KRXEffect* effect = make(desc);
        KRXPropertyLayout layout{};
        effect->getPropertyLayout(effect, &layout);
        // Fatal on failure, because the lines below read as many offsets as `count` says.
        ASSERT_EQ(layout.count, c.properties.size());
        EXPECT_EQ(layout.properties, desc.properties.data()); // the loader's array
        EXPECT_EQ(std::vector<uint32_t>(layout.offsets, layout.offsets + layout.count), c.offsets);
        EXPECT_EQ(layout.size, c.size);
        for (uint32_t i = 0; i < layout.count; ++i)
            EXPECT_EQ(effect->findPropertyByName(effect, c.properties[i].first), i);
        // All bits set is the answer for a name that is not found; it cannot be confused with an
        // index.
        EXPECT_EQ(effect->findPropertyByName(effect, "absent"), 0xFFFFFFFFu);
        drop(effect);
    }
    // Two properties of one name: the later index answers.
    KrxFakeDesc twice;
    twice.setProperties({{"x", 1}, {"x", 4}});
    KRXEffect* effect = make(twice);
    EXPECT_EQ(effect->findPropertyByName(effect, "x"), 1u);
    drop(effect);
    EXPECT_EQ(twice.releases, 1); // released through the header: the description's release runs
}

TEST_F(KrxEffectModuleTest, EachVariantGetsOnePipelineAndRefusalsAreAskedAgain)
{
    KrxFakeDesc desc;
    KRXEffect* effect = make(desc);
    auto& fake = KrxFakePipelines::get();
    // Starts at a wrong value, so a count of 1 proves that the call wrote it.
    uint32_t count = 9;
    KRXRenderPipeline** first = nullptr;
    effect->getPipeline(effect, 3, nullptr, &count, &first);
    ASSERT_EQ(count, 1u);
    KRXRenderPipeline** again = nullptr;
    effect->getPipeline(effect, 3, nullptr, &count, &again);
    // The same array address comes back, not just an equal pipeline, so the answer comes from the
    // effect's cache.
    EXPECT_EQ(again, first);
    EXPECT_EQ(desc.programCalls, 1);
    EXPECT_EQ(desc.handleDestroys, 1); // the description object goes right after the pipeline
    EXPECT_EQ(fake.stageCounts, std::vector<uint32_t>{2});
    // getPipeline is the variant with technique 0, state key 0 and second configuration 0.
    effect->getPipelineVariant(effect, 3, 0, 0, 0, nullptr, &count, &again);
    EXPECT_EQ(again, first);
    // Each key departs in one field from the combination already built, three zeros and a 3, so
    // each field has to be part of the cache key.
    for (const KRXEffectVariantKey key : {KRXEffectVariantKey{0, 0, 4, 0}, KRXEffectVariantKey{1, 0, 3, 0},
                                          KRXEffectVariantKey{0, 5, 3, 0}, KRXEffectVariantKey{0, 0, 3, 1}}) {
        effect->getPipelineVariant(effect, key.shaderConfig, key.shaderConfig2, key.techniqueHash, key.stateKey,
                                   nullptr, &count, &again);
        EXPECT_NE(again, first);
    }
    // One call for the first variant and one for each of the four keys.
    EXPECT_EQ(desc.programCalls, 5);

    // The two refusals differ in cleanup. When getProgram refuses there is no handle, so nothing
    // is destroyed; when getDesc refuses the handle already exists and has to be destroyed each
    // time.
    for (const bool programFails : {true, false}) {
        SCOPED_TRACE(programFails ? "getProgram refuses" : "getDesc refuses");
        desc.programResult = programFails ? -3 : 0;
        desc.descResult = programFails ? 0 : -3;
        const int calls = desc.programCalls, destroys = desc.handleDestroys;
        // Asked twice, because a refusal that was cached would leave the call count unchanged the
        // second time.
        for (int i = 1; i <= 2; ++i) {
            count = 9;
            effect->getPipeline(effect, 77, nullptr, &count, &again);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(desc.programCalls, calls + i);
            EXPECT_EQ(desc.handleDestroys, destroys + (programFails ? 0 : i));
        }
    }
    // The four refused requests created nothing, so the number stays at the five variants built
    // before.
    EXPECT_EQ(fake.created.size(), 5u);
    drop(effect);
    // Releasing the effect destroys the pipelines of all its variants.
    EXPECT_EQ(fake.destroyed.size(), 5u);
}

TEST_F(KrxEffectModuleTest, ReloadRebuildsOnlyEffectsWhoseVersionChanged)
{
    KrxFakeDesc steady, edited;
    steady.setProperties({{"a", 1}});
    edited.setProperties({{"a", 1}});
    KrxFakeLoader loader;
    loader.descs = {{"steady", &steady}, {"edited", &edited}};
    add(loader);
    KRXEffect* a = db->getEffect("steady");
    KRXEffect* b = db->getEffect("edited");
    uint32_t count = 0;
    KRXRenderPipeline** pipelines = nullptr;
    // The order of these two requests fixes the handles: 1 for the steady effect, 2 for the edited
    // one.
    a->getPipeline(a, 0, nullptr, &count, &pipelines);
    b->getPipeline(b, 0, nullptr, &count, &pipelines);

    // Both the new version and the new properties have to be in place before the reload, which
    // compares the version and then reads the properties again.
    edited.reloadedVersion = 2;
    edited.setProperties({{"z", 4}, {"a", 1}});
    db->reloadChangedEffects();
    auto& fake = KrxFakePipelines::get();
    EXPECT_EQ(fake.destroyed, std::vector<uint32_t>{2}); // only the edited effect's pipeline
    EXPECT_EQ(Zelk::KRX::effectVersionOf(b), 2u);
    // "z" now comes first, so "a" moves from index 0 to 1. "z" takes 16 bytes, which puts "a" at
    // offset 16 and the size at 20.
    EXPECT_EQ(b->findPropertyByName(b, "a"), 1u);
    KRXPropertyLayout layout{};
    b->getPropertyLayout(b, &layout);
    EXPECT_EQ(layout.size, 20u);
    EXPECT_EQ(layout.offsets[1], 16u);
    // The next request builds the edited effect again; the steady one answers from its cache.
    a->getPipeline(a, 0, nullptr, &count, &pipelines);
    b->getPipeline(b, 0, nullptr, &count, &pipelines);
    // Two pipelines from before the reload and one more for the edited effect; the steady one was
    // not built again.
    EXPECT_EQ(fake.created.size(), 3u);
    db->clear();
}

TEST_F(KrxEffectModuleTest, ReleasingTheCacheKeepsEffectsHeldElsewhere)
{
    KrxFakeDesc desc;
    KrxFakeLoader loader;
    loader.descs["held"] = &desc;
    add(loader);
    using Release = void (*)(IKRXEffectDB*);
    // One way to empty the cache and the number of batch flushes it should cause.
    struct Way {
        const char* what;
        Release release;
        int flushes;
    };
    // The entries of `ways` are plain function pointers, so their lambdas cannot capture. A static
    // local can be used without a capture.
    static const IKRXComponentManager* m = nullptr;
    m = manager;
    const Way ways[] = {
        {"releaseAll", [](IKRXEffectDB* db) { db->releaseAll(); }, 1},
        {"clear", [](IKRXEffectDB* db) { db->clear(); }, 0},
        // A device unregistration releases every device's effects.
        {"device unregistered",
         [](IKRXEffectDB*) {
             // Plays the part of the device registry: it collects the listeners for device removal
             // and calls each one directly.
             void* records[4] = {};
             const uint32_t n = m->getListeners("IKRXDeviceUnregisterInterface", 4, records);
             for (uint32_t i = 0; i < n; ++i)
                 static_cast<KRXDeviceUnregisterListener*>(records[i])->callback(nullptr, 3, nullptr);
         },
         1},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        KrxFakePipelines::get().flushes = 0;
        KRXEffect* held = db->getEffect("held");
        // The count is now 2, one for the cache and one held here, so emptying the cache must
        // bring it to 1 and leave the description alone.
        ++held->reference.refCount; // a material's reference
        // Read anew in each round, because a round releases the description twice: once for the
        // held effect and once when the fresh one is cleared.
        const int releases = desc.releases;
        way.release(db);
        EXPECT_EQ(held->reference.refCount, 1);
        EXPECT_EQ(desc.releases, releases);
        EXPECT_EQ(KrxFakePipelines::get().flushes, way.flushes);
        KRXEffect* fresh = db->getEffect("held");
        // The cache has forgotten the old effect, so the name is loaded again. Both effects exist
        // at this point, so their addresses must differ.
        EXPECT_NE(fresh, held);
        drop(held);
        EXPECT_EQ(desc.releases, releases + 1);
        db->clear();
    }
}

TEST_F(KrxEffectModuleTest, RedeclaringALayoutLogsTheFirstDifferenceAndChangesNothing)
{
    // The values are chosen so that each message below shows which field was compared, for example
    // 7 as the semantic hash of resource 2 and 16 as the visibility of resource 1.
    const KRXResourceDesc base[3] = {{1, 2, 3, 7, 1, 0, 0x10}, {4, 5, 0, 2, 1, 1, 0x10}, {6, 7, 0, 6, 2, 2, 0x1}};
    helper->declareResourceListLayout(42, 3, base);
    // An edit to the base layout and the one message expected for it: level 1 for a conflict,
    // level 2 for an exact repeat.
    struct Case {
        const char* what;
        uint32_t count;
        void (*edit)(KRXResourceDesc*);
        uint32_t level;
        std::string text;
    };
    auto message = [](const char* field, const char* rest) {
        return std::string("Conflicting ") + field + rest;
    };
    const char* const redefine = "-th resource, it is illegal to redefine an existing resource list layout ";
    // The "uid and type" case changes two fields but expects the uid alone, which shows that
    // comparison stops at the first difference. A different count is reported before any resource
    // is compared.
    const Case cases[] = {
        {"fewer", 2, [](KRXResourceDesc*) {}, 1,
         "Re-declaring the same resource list layout with a different number of resources is illegal (3 vs. 2)."},
        {"same", 3, [](KRXResourceDesc*) {}, 2,
         "DeclareResourceListLayout has been called to re-declare an existing resource list layout exactly in the "
         "same way."},
        {"uid and type", 3, [](KRXResourceDesc* r) { r[0].uid = 9, r[0].type = 1; }, 1,
         message("UID on 0", redefine) + "(1 vs. 9)."},
        {"semantic", 3, [](KRXResourceDesc* r) { r[2].semanticHash = 8; }, 1,
         message("semantic name hash on 2", redefine) + "(7 vs. 8)."},
        {"constant buffer", 3, [](KRXResourceDesc* r) { r[0].constantBufferHash = 0; }, 1,
         message("constant buffer hash on 0", redefine) + "(3 vs. 0)."},
        {"type", 3, [](KRXResourceDesc* r) { r[1].type = -1; }, 1, message("type on 1", redefine) + "(2 vs. -1)."},
        {"array size", 3, [](KRXResourceDesc* r) { r[2].arraySize = 5; }, 1,
         message("array size on 2", redefine) + "(2 vs. 5)."},
        {"binding point", 3, [](KRXResourceDesc* r) { r[1].bindingPoint = 7; }, 1,
         message("binding point on 1", redefine) + "(1 vs. 7)."},
        {"visibility", 3, [](KRXResourceDesc* r) { r[1].visibility = 0x11; }, 1,
         message("visibility on 1", redefine) + "(16 vs. 17)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so edits do not add up. Each message still quotes the base
        // value as the existing one, so the refused declarations before it changed nothing.
        KRXResourceDesc edited[3];
        std::memcpy(edited, base, sizeof base);
        c.edit(edited);
        sink.messages.clear();
        helper->declareResourceListLayout(42, c.count, edited);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].level, c.level);
        EXPECT_EQ(sink.messages[0].category, "KRXEffectCache");
        EXPECT_EQ(sink.messages[0].text, c.text);
    }
    // Empty layouts re-declared: the same-way warning. After clear a uid can be declared anew.
    helper->declareResourceListLayout(43, 0, nullptr);
    sink.messages.clear();
    helper->declareResourceListLayout(43, 0, nullptr);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].level, 2u);
    db->clear();
    sink.messages.clear();
    // With the old layout still known this would log "3 vs. 2"; silence shows that clear() forgot
    // it.
    helper->declareResourceListLayout(42, 2, base);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KrxEffectModuleTest, PipelineDescriptionsReflectStagesAndTakeDeclaredLayouts)
{
    // These two modules are needed by this test alone, so they are entered here and left in
    // reverse order at its end.
    krxShaderCompilerModuleEntry(manager, 0);
    krxShaderReflection2ModuleEntry(manager, 0);
    IKRXShaderCompiler2* compiler = nullptr;
    krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    // An empty layout for the binding that is overruled. If it were used by mistake, the set would
    // have 0 resources instead of 1 or 2.
    helper->declareResourceListLayout(99, 0, nullptr);
    IKRXHasher* hasher = nullptr;
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);

    // The binary is filled in later for each round. `pass` points at this object, so it sees the
    // change without being rebuilt.
    KRXEffectStageBinary stage{0x10, -1, {}};
    const KRXRenderState passStates[2] = {{4, 0}, {11, 1}};
    // Two bindings name set 3: the later one decides.
    const uint64_t set3 = 0x7054635b41bd6ad8;
    // Each pair is a set's name hash and the uid of a layout. The array is passed as semantic
    // descriptions, so the two 64-bit words have to match that type's layout.
    const uint64_t bindings[2][2] = {{set3, 99}, {set3, 77}};
    const KRXEffectPassDesc pass{2, passStates, 1, &stage, 2, reinterpret_cast<const KRXNimbrelSemanticDesc*>(bindings)};
    const KRXEffectVariantKey key{0, 0, 0, 0};

    // Set 3 from reflection, then from the declared layout 77.
    const KRXResourceDesc declared[2] = {{hasher->hashString64("shared_texture"), 0, 0, 1, 1, 0, 0x10},
                                         {hasher->hashString64("more"), 0, 0, 1, 4, 1, 0x10}};
    // In the first round layout 77 has not been declared, so the set comes from reflection; the
    // second round declares it and the same pass then takes it.
    for (const bool declare : {false, true}) {
        SCOPED_TRACE(declare ? "declared" : "reflected");
        if (declare)
            helper->declareResourceListLayout(77, 2, declared);
        // Compiled in each round, because the bytes are overwritten and released before the round
        // ends.
        const KRXShaderBlob blob = krxCompileReflectionFixture(compiler, memory->heap, "declared_set.frag", 0x10);
        ASSERT_GT(blob.size, 0u);
        stage.binary = {blob.size, blob.data};
        KRXPipelineDescHandle handle{};
        ASSERT_EQ(helper->createPipelineDesc(&key, &pass, &handle), 0);
        std::memset(blob.data, 0, blob.size); // the description holds its own copy
        KRXEffectPipelineDesc desc{}, again{};
        ASSERT_EQ(handle.getDesc(handle.object, &key, &desc), 0);
        // A null key is accepted and gives the same description. The byte comparison covers the
        // pointers too, so both calls hand out the same arrays.
        ASSERT_EQ(handle.getDesc(handle.object, nullptr, &again), 0);
        EXPECT_EQ(std::memcmp(&desc, &again, sizeof desc), 0);
        ASSERT_EQ(desc.stageCount, 1u);
        EXPECT_NE(desc.stages[0].bytes, blob.data);
        EXPECT_EQ(desc.stages[0].byteCount, blob.size);
        EXPECT_EQ(desc.pushConstantRangeCount, 1u);
        ASSERT_EQ(desc.resourceListCount, 1u);
        EXPECT_EQ(desc.resourceLists[0].set, 3u);
        // The shader uses one resource of the set, while the declared layout lists two; the
        // declaration replaces the reflected list as a whole.
        EXPECT_EQ(desc.resourceLists[0].count, declare ? 2u : 1u);
        if (declare) {
            EXPECT_EQ(desc.resourceLists[0].resources[1].uid, declared[1].uid);
        }
        ASSERT_EQ(desc.extraCount, 2u);
        EXPECT_EQ(desc.extras[0].count, 0u); // no states registered under key 0
        EXPECT_EQ(desc.extras[1].count, 2u);
        // The pass's own array is passed through and not copied, unlike the stage bytes, so
        // `passStates` has to outlive the handle.
        EXPECT_EQ(static_cast<const void*>(desc.extras[1].words), static_cast<const void*>(passStates));
        handle.destroy(handle.object);
        // The blob came from this heap, so it has to go back to the same one.
        memory->heap->release(memory->heap->userData, blob.data);
    }
    // A pass without stages: nothing reflected, still two state lists.
    const KRXEffectPassDesc empty{0, nullptr, 0, nullptr, 0, nullptr};
    KRXPipelineDescHandle handle{};
    ASSERT_EQ(helper->createPipelineDesc(&key, &empty, &handle), 0);
    KRXEffectPipelineDesc desc{};
    handle.getDesc(handle.object, &key, &desc);
    EXPECT_EQ(desc.stageCount, 0u);
    EXPECT_EQ(desc.resourceListCount, 0u);
    EXPECT_EQ(desc.extraCount, 2u);
    handle.destroy(handle.object);
    // Destroying a null object has to be accepted and do nothing.
    handle.destroy(nullptr);
    krxShaderReflection2ModuleEntry(manager, 1);
    krxShaderCompilerModuleEntry(manager, 1);
}

// The value block's {capacity, length} header just before its bytes.
std::pair<uint32_t, uint32_t> krxBlockOf(const KRXMaterial* material)
{
    const uint8_t* values = Zelk::KRX::materialValues(material);
    // No block has been allocated yet, which is reported as capacity 0 and length 0.
    if (!values)
        return {0, 0};
    uint32_t header[2];
    // The header is two 32-bit words, 8 bytes in front of the values. It is copied out instead of
    // being read through a cast pointer.
    std::memcpy(header, values - 8, sizeof header);
    return {header[0], header[1]};
}

TEST_F(KrxEffectModuleTest, MaterialsHoldValuesInTheirEffectsLayout)
{
    KRXMaterial* material = materials->createMaterial();
    EXPECT_EQ(materials->reserved, nullptr);
    EXPECT_EQ(material->reference.refCount, 1);
    EXPECT_EQ(material->getEffect(material), nullptr);
    EXPECT_EQ(material->getShaderConfig(material), 0u);
    EXPECT_EQ(material->findPropertyByName(material, "a"), 0xFFFFFFFFu);
    // A value no call should produce. Without an effect there is no layout, so the write is
    // ignored and the read leaves `out` at 7.
    uint32_t out = 7;
    const float v[4] = {1, 2, 3, 4};
    material->setData(material, 0, 4, v);
    material->getValueA(material, 0, &out);
    EXPECT_EQ(out, 7u);

    KrxFakeDesc small, large, medium;
    small.setProperties({{"f", 1}, {"v", 3}});                  // 16 bytes
    large.setProperties({{"f", 1}, {"v", 3}, {"m", 4}, {"n", 3}}); // 44 bytes
    medium.setProperties({{"f", 1}, {"v", 3}, {"w", 2}});        // 24 bytes
    // The test holds one reference to each effect, so a count of 2 means that the material holds
    // one as well.
    KRXEffect* effects[3] = {make(small), make(large), make(medium)};

    material->setEffect(material, effects[0]);
    material->setEffect(material, effects[0]);
    EXPECT_EQ(effects[0]->reference.refCount, 2); // raised once
    // "f" takes 4 bytes and "v" 12; the first block is allocated at exactly that size.
    EXPECT_EQ(krxBlockOf(material), std::make_pair(16u, 16u));
    EXPECT_EQ(material->findPropertyByName(material, "v"), 1u);
    material->setData(material, 1, 12, v);
    float back[4] = {};
    material->getData(material, 1, 12, back);
    EXPECT_EQ(std::memcmp(back, v, 12), 0);
    // "v" starts right after "f", at offset 4.
    EXPECT_EQ(std::memcmp(Zelk::KRX::materialValues(material) + 4, v, 12), 0); // bytes 4 to 15
    // 16 bytes at offset 4 would end at 20, past the 16 of the block, so the whole write is
    // refused and no part of it is stored.
    material->setData(material, 1, 16, v + 1);                                // would end past the block
    material->setValueA(material, 2, 9);                                      // index == count
    material->getData(material, 1, 12, back);
    EXPECT_EQ(std::memcmp(back, v, 12), 0);
    // Bounded by the layout, not by the property: 16 bytes at "f" reach into "v".
    material->setData(material, 0, 16, v);
    material->getValueC(material, 1, &out);
    EXPECT_EQ(out, 0x40000000u); // 2.0f

    material->setEffect(material, effects[1]);
    // Switching effects gives the old one's reference back, leaving the test's own.
    EXPECT_EQ(effects[0]->reference.refCount, 1);
    // Growth takes the larger of twice the old capacity and the size needed: 32 against 44.
    EXPECT_EQ(krxBlockOf(material), std::make_pair(44u, 44u)); // twice 16 is less than 44
    EXPECT_EQ(std::memcmp(Zelk::KRX::materialValues(material), v, 16), 0); // the first 16 bytes survive
    // 24 bytes fit into the 44 already allocated, so only the length changes.
    material->setEffect(material, effects[2]);
    EXPECT_EQ(krxBlockOf(material), std::make_pair(44u, 24u)); // no reallocation

    material->setEffect(material, nullptr);
    EXPECT_EQ(effects[2]->reference.refCount, 1);
    // Without an effect the layout is empty, so reads are refused although the value block is
    // still allocated.
    EXPECT_EQ(Zelk::KRX::materialLayout(material).count, 0u);
    EXPECT_EQ(krxBlockOf(material), std::make_pair(44u, 24u)); // the block stays
    out = 7;
    material->getValueB(material, 0, &out);
    EXPECT_EQ(out, 7u);

    // Shader options change the configuration id; 0 is the empty configuration again.
    const uint32_t id = material->setShaderOption(material, "USE_FOG", 1);
    // The id is not 0, since 0 stands for the configuration without options.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(material->getShaderConfig(material), id);
    int32_t value = 0;
    // Values are read by option id, while setting and removing take the name.
    const uint32_t option = Zelk::KRX::shaderConfigTable().getOptionId("USE_FOG");
    EXPECT_EQ(material->getShaderOptionValue(material, option, &value), 1u);
    EXPECT_EQ(value, 1);
    const uint32_t removed = material->removeShaderOption(material, "USE_FOG");
    EXPECT_EQ(material->getShaderConfig(material), removed);
    material->setShaderConfig(material, 0);
    EXPECT_EQ(material->getShaderConfig(material), 0u);

    // A material holding the last reference takes the effect with it.
    material->setEffect(material, effects[1]);
    // The count goes from 2 to 1, so the material now holds the only reference and the description
    // must not be released yet.
    drop(effects[1]);
    EXPECT_EQ(large.releases, 0);
    material->reference.release(&material->reference);
    EXPECT_EQ(large.releases, 1);
    // The material gave these two back earlier, so the test drops the last references here.
    drop(effects[0]);
    drop(effects[2]);
}

TEST_F(KrxEffectModuleTest, AMaterialFollowsItsEffectsLayoutAcrossAReload)
{
    KrxFakeDesc desc;
    desc.setProperties({{"tint", 4}});
    KrxFakeLoader loader;
    loader.descs["lit"] = &desc;
    add(loader);
    KRXEffect* effect = db->getEffect("lit");
    KRXMaterial* material = materials->createMaterial();
    material->setEffect(material, effect);
    const float tint[4] = {1, 2, 3, 4};
    // "tint" is the only property at this point, so the 16 bytes start at offset 0 and fill the
    // block.
    material->setData(material, 0, 16, tint);

    // The edit puts a property before "tint": its offset moves from 0 to 4 and the block grows.
    desc.setProperties({{"gain", 1}, {"tint", 4}});
    // Without a higher version the reload would treat the effect as unchanged and keep its old
    // layout.
    desc.reloadedVersion = 2;
    db->reloadChangedEffects();
    // Asked through the material, which was not told about the reload, so the index shows that it
    // follows the effect's current layout.
    const uint32_t index = material->findPropertyByName(material, "tint");
    ASSERT_EQ(index, 1u);
    const float newer[4] = {5, 6, 7, 8};
    // The write ends at 4 + 16 = 20, past the old block of 16 bytes. It succeeds only if the
    // material has grown its block to the new layout first.
    material->setData(material, index, 16, newer);
    EXPECT_EQ(krxBlockOf(material).second, 20u);
    EXPECT_EQ(Zelk::KRX::materialLayout(material).properties, desc.properties.data());
    EXPECT_EQ(std::memcmp(Zelk::KRX::materialValues(material) + 4, newer, 16), 0);
    // The material gives up its reference first; clearing the cache then drops the remaining one
    // while `desc` still exists.
    material->destroy(material);
    db->clear();
}

} // namespace
