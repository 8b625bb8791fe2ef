/*
 * Checks how signals, counts, cached lists, visitor calls and hashes behave when entities and
 * sub-scenes come and go. Small entities are put into nested scenes, and recorders turn signals or
 * visitor calls into lines of text, so that one list comparison checks both content and order. A
 * scene's generation matters throughout: cached results are refilled when it changes, and a change
 * inside a sub-scene doesn't touch that of the scenes above. The last test stands apart and covers
 * material definitions, some of which are shared instances.
 */
#include "scene/entities/CameraComponent.h"
#include "scene/entities/EnvironmentDisplayComponent.h"
#include "scene/entities/Hashing.h"
#include "scene/entities/LightingComponent.h"
#include "scene/entities/MeshDisplayComponent.h"
#include "scene/entities/SceneGraphVisitor.h"
#include "scene/graph/SceneMaterialDefinition.h"
#include "scene/graph/Scene.h"
#include "scene/graph/SceneCache.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zelk::SceneGraph;

namespace {

// The entity gets no location component. The raw component pointers are handed over, and the tests
// don't delete them.
Entity::SPtr makeEntity(const char* name, DisplayComponent* display = nullptr, LightingComponent* light = nullptr,
                        CameraComponent* camera = nullptr)
{
    return std::make_shared<Entity>(name, nullptr, display, light, camera);
}

// "<scene> <signal> <entity>" lines of the scenes it follows.
struct SceneEvents {
    std::vector<std::string> lines;
    void follow(Scene& scene, const std::string& name)
    {
        // add builds one handler per signal. The handlers hold this, so the recorder must not be
        // moved after follow; name is copied because they run after follow has returned.
        auto add = [this, name](const char* what) {
            return [this, name, what](const Entity::SPtr& e) {
                lines.push_back(name + " " + what + " " + e->getName().toStdString());
            };
        };
        QObject::connect(&scene, &Scene::entityAdded, add("added"));
        QObject::connect(&scene, &Scene::entityAboutToBeRemoved, add("leaving"));
        QObject::connect(&scene, &Scene::entityRemoved, add("removed"));
    }
};

std::vector<std::string> names(const std::vector<Entity::SPtr>& entities)
{
    // A null entry becomes "-", so positions in the result match the input.
    std::vector<std::string> result;
    for (const Entity::SPtr& e : entities)
        result.push_back(e ? e->getName().toStdString() : "-");
    return result;
}

struct RecordingVisitor : SceneGraphVisitor {
    std::vector<std::string> calls;
    std::string refusedScene;
    bool enterEntity(Entity& e) override { calls.push_back("enter " + e.getName().toStdString()); return true; }
    bool enterScene(Scene& s) override
    {
        const std::string name = s.getLayerName().isEmpty() ? "root" : s.getLayerName().toStdString();
        calls.push_back("enterScene " + name);
        // With refusedScene empty nothing is refused, because an unnamed scene is called "root"
        // and so name is not empty.
        return name != refusedScene;
    }
    void leaveEntity(Entity& e) override { calls.push_back("leave " + e.getName().toStdString()); }
    bool leaveScene(Scene& s) override
    {
        calls.push_back("leaveScene " + (s.getLayerName().isEmpty() ? std::string("root") : s.getLayerName().toStdString()));
        return true;
    }
    void visitMeshDisplayComponent(MeshDisplayComponent& m) override
    {
        calls.push_back("mesh " + m.getEntity()->getName().toStdString());
    }
};

} // namespace

TEST(SceneTree, SubSceneSignalsReachEveryParentChildrenFirst)
{
    Scene root, middle, leaf;
    // The scenes live on the stack, so the shared pointers get a deleter that does nothing;
    // otherwise they would be destroyed twice.
    auto sub = std::shared_ptr<Scene>(&middle, [](Scene*) {});
    auto leafPtr = std::shared_ptr<Scene>(&leaf, [](Scene*) {});
    SceneEvents events;
    // Qt calls slots in the order of connection. Following before addScene links the scenes puts a
    // scene's own line before the lines of its parents.
    events.follow(leaf, "leaf");
    events.follow(middle, "middle");
    events.follow(root, "root");

    // Null entities are skipped, alone or in a batch, and leave no line in the list below.
    root.addEntity(nullptr);
    const std::uint64_t before = root.getGeneration();
    root.addEntities({makeEntity("A"), nullptr, makeEntity("B"), makeEntity("C")});
    EXPECT_NE(root.getGeneration(), before);
    middle.addEntity(makeEntity("D"));
    middle.addScene(leafPtr);
    leaf.addEntity(makeEntity("E"));
    // The sub-scene arrives with entities already in its tree, so the root reports D and E as
    // added, while middle and leaf report nothing again.
    root.addScene(sub);
    EXPECT_EQ(middle.getLayerName(), "scene1");
    EXPECT_EQ(leaf.getLayerName(), "scene1") << "numbered by the parent that added it";

    const std::uint64_t rootGeneration = root.getGeneration();
    EXPECT_TRUE(root.removeEntity(root.findEntityByName("E")));
    EXPECT_EQ(root.getGeneration(), rootGeneration) << "a removal inside a sub-scene draws for the sub-scene only";
    EXPECT_FALSE(root.removeEntity(makeEntity("stranger")));
    // The last entity fills the gap, so a removal doesn't keep the order, and indexes taken before
    // it may be out of date.
    root.removeEntityAt(0); // [A, B, C] -> [C, B]
    EXPECT_EQ(names(root.getOwnEntities()), (std::vector<std::string>{"C", "B"}));
    root.removeScene(leafPtr); // not a direct sub-scene: nothing
    root.removeScene(sub);
    // For E all three scenes say leaving before the first says removed, each time from the leaf
    // upwards. Taking middle out later reports only D, because E is gone, and only on the root,
    // since middle keeps its entities.
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{
                  "root added A", "root added B", "root added C", "middle added D", "leaf added E", "middle added E",
                  "root added D", "root added E",
                  "leaf leaving E", "middle leaving E", "root leaving E", "leaf removed E", "middle removed E",
                  "root removed E",
                  "root leaving A", "root removed A",
                  "root leaving D", "root removed D"}));
    events.lines.clear();
    middle.addEntity(makeEntity("F"));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"middle added F"})) << "the connections are gone";
}

TEST(SceneTree, CountsIndexesAndClearsDepthFirst)
{
    auto root = std::make_shared<Scene>(std::vector<Entity::SPtr>{makeEntity("A"), makeEntity("B")}, SceneOptions());
    auto sub = std::make_shared<Scene>(makeEntity("C"), SceneOptions());
    sub->addEntities({makeEntity("D"), makeEntity("E")});
    auto named = std::make_shared<Scene>();
    // A layer name set beforehand is kept. The unnamed scene added after it becomes scene2, so a
    // named one uses up no number.
    named->getMetadata()->setValue("layer_name", "geo");
    root->addScene(sub);
    root->addScene(named);
    root->addScene(std::make_shared<Scene>());
    EXPECT_EQ(sub->getLayerName(), "scene1");
    EXPECT_EQ(named->getLayerName(), "geo");
    root->forAllScenes([](const Scene::SPtr& s) { return !s->getLayerName().isEmpty(); });
    std::vector<std::string> sceneNames;
    root->forAllScenes([&](const Scene::SPtr& s) { sceneNames.push_back(s->getLayerName().toStdString()); return true; });
    EXPECT_EQ(sceneNames, (std::vector<std::string>{"scene1", "geo", "scene2"}));

    EXPECT_EQ(root->getEntityCount(), 5u);
    // Indexes cover the scene's own entities first, then those of the sub-scenes: A, B, C, D, E.
    // Past the end the result is null.
    EXPECT_EQ(root->getEntityAt(4)->getName(), "E");
    EXPECT_EQ(root->getEntityAt(5), nullptr);
    sub->addEntity(makeEntity("F"));
    EXPECT_EQ(root->getEntityCount(), 5u) << "the cached count waits for the root's own change";
    root->addEntity(makeEntity("G"));
    EXPECT_EQ(root->getEntityCount(), 7u);
    EXPECT_EQ(root->findEntityByName("F")->getName(), "F");
    EXPECT_EQ(root->findEntityByName(""), nullptr);

    std::vector<std::string> visited;
    // Returning false stops the walk and becomes the result. G comes before C although it was
    // added later, because own entities go first.
    EXPECT_FALSE(root->forAllEntities([&](const Entity::SPtr& e) { visited.push_back(e->getName().toStdString()); return e->getName() != "D"; }, true));
    EXPECT_EQ(visited, (std::vector<std::string>{"A", "B", "G", "C", "D"}));
    visited.clear();
    root->forAllEntities([&](const Entity::SPtr& e) { visited.push_back(e->getName().toStdString()); return true; }, false);
    EXPECT_EQ(visited, (std::vector<std::string>{"A", "B", "G"}));

    SceneEvents events;
    events.follow(*root, "root");
    root->clear();
    // Own entities leave one by one from the last to the first. The sub-scene leaves as a block,
    // in forward order, with its leaving lines before its removed lines.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"root leaving G", "root removed G", "root leaving B",
                                                      "root removed B", "root leaving A", "root removed A",
                                                      "root leaving C", "root leaving D", "root leaving E",
                                                      "root leaving F", "root removed C", "root removed D",
                                                      "root removed E", "root removed F"}));
    EXPECT_EQ(root->getEntityCount(), 0u);
    EXPECT_EQ(sub->getEntityCount(), 4u) << "a removed sub-scene keeps its entities";
}

TEST(SceneTree, CacheListsRefillOnlyOnANewGeneration)
{
    Scene root;
    auto sub = std::make_shared<Scene>();
    root.addEntity(makeEntity("mesh", new MeshDisplayComponent));
    root.addEntity(makeEntity("both", nullptr, new LightingComponent, new CameraComponent));
    sub->addEntity(makeEntity("dome", new EnvironmentDisplayComponent));
    root.addScene(sub);
    const std::vector<Entity::SPtr>& lights = root.getLightEntities();
    EXPECT_EQ(&lights, &root.getLightEntities()) << "the same list object";
    EXPECT_EQ(names(lights), (std::vector<std::string>{"both"}));
    EXPECT_EQ(names(root.getCameraEntities()), (std::vector<std::string>{"both"}));
    EXPECT_EQ(names(root.getEnvironmentEntities()), (std::vector<std::string>{"dome"}));
    EXPECT_EQ(names(root.getMeshEntities()), (std::vector<std::string>{"mesh"}));

    // The new light doesn't change the root's generation, so the root's list isn't refilled until
    // the removal below changes the root itself.
    sub->addEntity(makeEntity("lamp", nullptr, new LightingComponent));
    EXPECT_EQ(names(root.getLightEntities()), (std::vector<std::string>{"both"})) << "stale until the root changes";
    root.removeEntityAt(0);
    EXPECT_EQ(names(root.getLightEntities()), (std::vector<std::string>{"both", "lamp"}));

    // A subclass sees fresh, unfilled lists when it is set.
    struct Watching : SceneCache {
        int sets = 0;
        void onSceneSet(Scene*) override { ++sets; }
    };
    auto* cache = new Watching;
    root.setSceneCache(cache);
    EXPECT_EQ(cache->sets, 1);
    EXPECT_EQ(names(root.getMeshEntities()), std::vector<std::string>{});
}

TEST(SceneTree, VisitorCallOrderAndRefusedScenes)
{
    Scene root;
    root.addEntity(makeEntity("A", new MeshDisplayComponent));
    root.addEntity(makeEntity("B", new EnvironmentDisplayComponent));
    auto s = std::make_shared<Scene>(makeEntity("C"), SceneOptions());
    auto t = std::make_shared<Scene>(makeEntity("D"), SceneOptions());
    root.addScene(s);
    root.addScene(t);
    RecordingVisitor visitor;
    EXPECT_TRUE(root.accept(visitor));
    // A scene's own entities come before its sub-scenes, and a component is visited between the
    // enter and leave of its entity.
    EXPECT_EQ(visitor.calls,
              (std::vector<std::string>{"enterScene root", "enter A", "mesh A", "leave A", "enter B", "leave B",
                                        "enterScene scene1", "enter C", "leave C", "leaveScene scene1",
                                        "enterScene scene2", "enter D", "leave D", "leaveScene scene2",
                                        "leaveScene root"}));
    RecordingVisitor refusing;
    // Refusing a scene skips its entities but doesn't end the walk: accept still returns true and
    // the root is left as usual.
    refusing.refusedScene = "scene1";
    EXPECT_TRUE(root.accept(refusing));
    EXPECT_EQ(std::count(refusing.calls.begin(), refusing.calls.end(), "enter C"), 0);
    EXPECT_EQ(refusing.calls.back(), "leaveScene root");
}

TEST(SceneTree, HashesAndRevisionsFollowTheirFormulas)
{
    Scene empty;
    // The hash is a fold that starts at 0, so without entities it stays 0.
    EXPECT_EQ(empty.hash(0), 0u);
    EXPECT_EQ(empty.getRevision(), hashMix(hashMix(0x9e3779b9ULL + empty.getGeneration()) + 0x9e3779b9ULL));

    Scene root;
    auto a = makeEntity("A");
    auto cam = makeEntity("cam", nullptr, nullptr, new CameraComponent);
    root.addEntities({a, cam});
    EXPECT_EQ(root.hash(0), hashCombine(hashCombine(0, a->hash()), cam->hash()));
    // The flag leaves out the entity that holds a camera, so a change to cam doesn't alter this
    // hash.
    EXPECT_EQ(root.hash(Scene::HashWithoutCameras), hashCombine(0, a->hash()));
    const std::uint64_t revision = root.getRevision();
    root.removeEntity(cam);
    EXPECT_NE(root.getRevision(), revision);
}

TEST(MaterialDefinitions, TagColoursKindsAndSharedInstances)
{
    const auto user = std::make_shared<UserMaterialDefinition>("m1");
    EXPECT_FALSE(user->hasTagColor());
    EXPECT_TRUE(user->displayText.isEmpty());
    user->tagColor = Zelk::Module::ColorRGBA(0, 0, 0, 1);
    EXPECT_TRUE(user->hasTagColor());
    // A NaN alpha counts as set too. A plain test for alpha > 0 is false for NaN and would fail
    // here.
    user->tagColor = Zelk::Module::ColorRGBA(0, 0, 0, std::nanf(""));
    EXPECT_TRUE(user->hasTagColor());
    EXPECT_EQ(getMaterialID(user), "m1");

    const auto uniform = std::make_shared<UniformColorMaterialDefinition>(Zelk::Module::ColorRGBA(0.2f, 0.4f, 0.6f, 1));
    EXPECT_FALSE(uniform->hasTagColor());
    EXPECT_EQ(std::dynamic_pointer_cast<UserMaterialDefinition>(std::shared_ptr<SceneMaterialDefinition>(uniform)), nullptr);
    // A definition that isn't a user material, like a null pointer, gives an empty id instead of
    // an error.
    EXPECT_EQ(getMaterialID(uniform), "");
    EXPECT_EQ(getMaterialID(nullptr), "");

    // Calls return the same object, so a change made through one pointer is seen by later callers.
    getRedMaterialDefinition()->tagColor = Zelk::Module::ColorRGBA(1, 1, 0, 1);
    EXPECT_EQ(getRedMaterialDefinition().get(), getRedMaterialDefinition().get());
    EXPECT_TRUE(getRedMaterialDefinition()->hasTagColor());
    EXPECT_EQ(std::dynamic_pointer_cast<UniformColorMaterialDefinition>(getBlueMaterialDefinition())->color,
              Zelk::Module::ColorRGBA(0, 0, 1, 1));
}
