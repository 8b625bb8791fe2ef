/*
 * Checks how scene objects are placed, named, hashed and measured. The location tests build small
 * parent and child trees, then read back the cached global matrices, the child lists and the
 * signals sent when a parent changes. The entity test combines components into entities and
 * compares names, hashes and copies with values worked out beside them. The unit and camera tests
 * are mostly tables of input and expected output.
 */
#include "scene/entities/CameraComponent.h"
#include "scene/entities/CameraConversions.h"
#include "scene/entities/Entity.h"
#include "scene/entities/EnvironmentDisplayComponent.h"
#include "scene/entities/Hashing.h"
#include "scene/entities/LengthUnits.h"
#include "scene/entities/LightingComponent.h"
#include "scene/entities/LocationComponent.h"
#include "scene/entities/MeshDisplayComponent.h"
#include "scene/usd/TransformTools.h"
#include "tests/scene/SceneLogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

using namespace Zelk::SceneGraph;

namespace {

// The offset goes into the last column, so these matrices act on column vectors and in a product A
// * B the factor B applies first.
Eigen::Matrix4f translation(float x, float y, float z)
{
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

Eigen::Matrix4f scaling(float s)
{
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity() * s;
    // The product above also scales the bottom-right element. It must go back to 1, or the
    // homogeneous divide would cancel the scale: (1, 0, 0, 1) would become (s, 0, 0, s), the same
    // point.
    m(3, 3) = 1.0f;
    return m;
}

// Adds tag to the log when the location reports a new parent and ignores other parameters. The
// tags let several locations share one log.
std::vector<int> parentSignals(LocationComponent& location, std::vector<int>& log, int tag)
{
    QObject::connect(&location, &LocationComponent::parameterChanged, [&log, tag](LocationComponent::ParameterId id) {
        if (id == LocationComponent::Parent)
            log.push_back(tag);
    });
    return log;
}

} // namespace

TEST(LocationTree, GlobalTransformsFollowParentsInstancesAndGeometry)
{
    LocationComponent parent;
    parent.setLocalTransform(translation(1, 0, 0));
    parent.setGeometricTransform(scaling(3)); // never reaches children
    // Passing false leaves the geometric transform out; passing true multiplies it in on the
    // right, so the shape is scaled before it is placed.
    EXPECT_EQ(parent.getGlobalTransforms(false), std::vector<Eigen::Matrix4f>{translation(1, 0, 0)});
    EXPECT_TRUE(parent.getGlobalTransform(true).isApprox(translation(1, 0, 0) * scaling(3)));
    parent.setInstanceTransforms({translation(0, 0, 0), translation(0, 10, 0)});

    LocationComponent child;
    child.setLocalTransform(translation(0, 0, 1));
    child.setInstanceTransforms({scaling(1), scaling(2), scaling(4)});
    child.setParentLocation(&parent);
    const std::vector<Eigen::Matrix4f>& globals = child.getGlobalTransforms(false);
    const std::vector<Eigen::Matrix4f> p = parent.getGlobalTransforms(false);
    // Three child instances under two parent entries give 3 * 2 matrices, with the child's
    // instance as the outer index: entry 3 is i = 1, j = 1, so scale 2 under the parent's second
    // matrix.
    ASSERT_EQ(globals.size(), 6u);
    const float scales[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_TRUE(globals[std::size_t(i * 2 + j)].isApprox(p[std::size_t(j)] * translation(0, 0, 1) * scaling(scales[i])))
                << "instance " << i << " parent entry " << j;

    // A change upstream reaches the cached child.
    parent.setLocalTransform(translation(5, 0, 0));
    // The read above filled the child's cache, so this one shows that it was invalidated. The
    // parent gives x = 5; its instances and the child add 0.
    EXPECT_FLOAT_EQ(child.getGlobalTransform(true)(0, 3), 5.0f);
    EXPECT_EQ(child.getGlobalTransforms(true).capacity() >= 10000, true);
}

TEST(LocationTree, ChildListsDestructionAndTheRefusedCycle)
{
    auto parent = std::make_unique<LocationComponent>();
    LocationComponent a, b, c;
    std::vector<int> parents;
    parentSignals(a, parents, 1);
    parentSignals(b, parents, 2);
    a.setParentLocation(parent.get());
    b.setParentLocation(parent.get());
    b.setParentLocation(parent.get()); // same parent: silent
    c.setParentLocation(nullptr);      // null on a root: silent
    EXPECT_EQ(parent->getChildren(), (std::vector<LocationComponent*>{&b, &a}));
    const std::uint64_t hashUnder = a.hash();

    VornikTest::SceneLogCapture log;
    // Accepting either call would close a loop, and a walk up the parents would not end. Each
    // refusal keeps the old parent, logs one line and sends no parent signal.
    parent->setParentLocation(&a); // a descendant as parent
    a.setParentLocation(&a);       // itself
    EXPECT_EQ(parent->getParentLocation(), nullptr);
    EXPECT_EQ(log.lines(), QStringList({"1 SceneGraph: Can't set a parent location that would make a cycle",
                                        "1 SceneGraph: Can't set a parent location that would make a cycle"}));
    EXPECT_EQ(parents, (std::vector<int>{1, 2}));

    b.setParentLocation(nullptr);
    EXPECT_EQ(parent->getChildren(), (std::vector<LocationComponent*>{&a}));
    parent.reset(); // a becomes a root and says so
    EXPECT_EQ(a.getParentLocation(), nullptr);
    // In order: a attached, b attached, b detached, a orphaned when its parent was destroyed.
    EXPECT_EQ(parents, (std::vector<int>{1, 2, 2, 1}));
    // Because of that address, the hash of a parented location can differ from run to run.
    EXPECT_NE(a.hash(), hashUnder) << "the parent enters the hash as an address";
    EXPECT_EQ(a.getGlobalTransforms(true).size(), 1u);
    EXPECT_STREQ(LocationComponent::getParameterName(LocationComponent::ParameterId(4)), "");
}

TEST(Entity, DisplayNamesHashesCopiesAndSignals)
{
    struct Case {
        Entity* entity;
        const char* shown;
    };
    Entity labelled("name", new LocationComponent);
    labelled.setLabel("Label");
    Entity light("Lamp", nullptr, nullptr, new LightingComponent);
    Entity bare("ignored");
    Entity nameless("", new LocationComponent);
    // The label wins over the name. The bare entity shows the fallback although it has a name,
    // because it holds no component.
    const Case cases[] = {{&labelled, "Label"}, {&light, "Lamp"}, {&bare, "Entity"}, {&nameless, "Entity"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.entity->getDisplayName(), c.shown);

    EXPECT_EQ(light.getLightingComponent()->getEntity(), &light);
    EXPECT_TRUE(bare.getBBox().isEmpty());
    EXPECT_TRUE(bare.getMatrix().isIdentity());

    // h = combine(fnv(enabled), qHash(name), qHash(label), components...)
    std::uint64_t expected = hashCombine(hashCombine(hashCombine(0, hashBool(true)), hashText("Lamp")), hashText(""));
    // This entity has no other component, and the missing ones put nothing into the hash.
    expected = hashCombine(expected, light.getLightingComponent()->hash());
    EXPECT_EQ(light.hash(), expected);
    Entity swapped("", new LocationComponent);
    swapped.setLabel("name");
    Entity named("name", new LocationComponent);
    EXPECT_NE(swapped.hash(), named.hash()) << "name and label enter in order";

    std::vector<std::string> events;
    QObject::connect(&named, &Entity::parameterChanged, [&](Entity::ParameterId id) { events.push_back(Entity::getParameterName(id)); });
    QObject::connect(&named, &Entity::metaDataChanged, [&](const QString& key) { events.push_back(key.toStdString()); });
    // The entity is enabled already, so this sends no signal and the list compared below starts
    // with the metadata key.
    named.setEnabled(true);
    named.getMetadata()->setValue("usd_prim_path", "/root/a");
    Entity disabled("other", new LocationComponent, nullptr, nullptr, new CameraComponent);
    disabled.setEnabled(false);
    disabled.getLocationComponent()->setLocalTransform(Eigen::Matrix4f::Identity() * 2.0f);
    named.copyFrom(disabled); // the camera role is missing here: nothing is created
    EXPECT_EQ(named.getCameraComponent(), nullptr);
    EXPECT_EQ(named.getLocationComponent()->getLocalTransform(), disabled.getLocationComponent()->getLocalTransform());
    EXPECT_EQ(events, (std::vector<std::string>{"usd_prim_path", "is_enabled"}));
}

TEST(LengthUnits, ConvertThroughMillimetresAndNormalizeUpwards)
{
    struct Conversion {
        double value;
        LengthUnit from, to;
        double expected;
    };
    // An undefined source counts as millimetres, so 5 becomes 0.005 m, while an undefined target
    // leaves the number as it is.
    const Conversion conversions[] = {
        {1, Inch, Millimeter, 25.4}, {1, Mile, Kilometer, 1.609344}, {5, Undefined, Meter, 0.005},
        {5, Meter, Undefined, 5},    {5, Undefined, Undefined, 5},   {3, LengthUnit(12), LengthUnit(12), 3},
    };
    for (const Conversion& c : conversions)
        EXPECT_DOUBLE_EQ(convertLength(c.value, c.from, c.to), c.expected) << c.value << " " << c.from << "->" << c.to;

    struct Recognition {
        double metersPerUnit;
        LengthUnit unit;
    };
    // Recognition tolerates float rounding: 0.0100000005 is still a centimetre, but 0.011 is 10 %
    // off and matches nothing.
    const Recognition recognitions[] = {{0.0100000005, Centimeter}, {0.011, Undefined}, {1609.344, Mile},
                                        {0.3048, Foot},             {0, Undefined},     {-1, Undefined}};
    for (const Recognition& r : recognitions)
        EXPECT_EQ(getLengthUnitFromMetersPerUnit(r.metersPerUnit), r.unit) << r.metersPerUnit;

    struct Normalization {
        double value;
        LengthUnit unit;
        double expectedValue;
        LengthUnit expectedUnit;
    };
    // The value moves to a larger unit once it reaches 1 there: 25000 mm is 25 m but only 0.025
    // km, so it stops at metres. Nothing moves to a smaller unit, and a negative length is left
    // alone although 20 mm is 2 cm.
    const Normalization normalizations[] = {
        {999, Meter, 999, Meter},    {1000, Meter, 1, Kilometer}, {25000, Millimeter, 25, Meter},
        {10, Millimeter, 1, Centimeter}, {100, Inch, 100.0 / 36.0, Yard}, {0.5, Foot, 0.5, Foot},
        {-20, Millimeter, -20, Millimeter},
    };
    for (const Normalization& n : normalizations) {
        double value = n.value;
        LengthUnit unit = n.unit;
        normalizeLength(value, unit);
        EXPECT_DOUBLE_EQ(value, n.expectedValue) << n.value;
        EXPECT_EQ(unit, n.expectedUnit) << n.value;
    }
    EXPECT_EQ(getUnitSystem(LengthUnit(9)), UnitSystem::Undefined);
    EXPECT_STREQ(getLengthUnitSymbol(LengthUnit(9)), "");
}

TEST(CameraConversions, LengthsAnglesAndCamerasOfEntities)
{
    EXPECT_FLOAT_EQ(computeAspectRatio(1920, 1080), 1.7777778f);
    EXPECT_EQ(computeAspectRatio(0, 1080), 1.0f);
    EXPECT_EQ(computeAspectRatio(1920, 0), 1.0f);
    EXPECT_NEAR(computeHorizontalFieldOfView(36, 18), 90.0f, 1e-4f);
    // USD states camera lengths in tenths of a scene unit. In a centimetre scene 50 mm is 5 cm, or
    // 50 tenths; an undefined unit counts as millimetres, which gives 500 tenths.
    EXPECT_FLOAT_EQ(millimetersToUSDCameraLength(50, Centimeter), 50.0f);
    EXPECT_FLOAT_EQ(usdCameraLengthToMillimeters(50, Centimeter), 50.0f);
    EXPECT_FLOAT_EQ(millimetersToUSDCameraLength(50, Undefined), 500.0f);
    EXPECT_FLOAT_EQ(computeUSDHorizontalAperture(36, 2, true, Millimeter), 2 * computeUSDHorizontalAperture(36, 2, false, Millimeter));
    EXPECT_EQ(getBoundingBoxCenter(GfRange3f()), GfVec3f(0, 0, 0));

    // A far plane at or before the near plane would leave no depth range, so it is moved to near +
    // 1: 5 and 2 become 5 to 6.
    for (auto [nearValue, farValue] : {std::pair{5.0f, 5.0f}, std::pair{5.0f, 2.0f}})
        EXPECT_EQ(makeGfCamera(GfMatrix4d(), false, 1, 60, nearValue, farValue, 36, 0, 0).GetClippingRange(),
                  GfRange1f(5, 6));

    Entity noCamera("a", new LocationComponent);
    EXPECT_FALSE(toGfCamera(noCamera, std::nullopt, Millimeter));
    Entity unplaced("b", nullptr, nullptr, nullptr, new CameraComponent);
    const std::optional<GfCamera> camera = toGfCamera(unplaced, 2.0f, Centimeter);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetTransform(), GfMatrix4d());
    EXPECT_FLOAT_EQ(camera->GetHorizontalAperture(), 36.0f) << "36 mm are 3.6 cm, in tenths";

    Eigen::Matrix4f m = translation(1, 2, 3);
    // Eigen keeps the offset in the last column and USD in the last row, so the conversion
    // transposes. Floats fit exactly into doubles, so the round trip needs no tolerance.
    const GfMatrix4d g = Zelk::USDTools::toGfMatrix4d(m);
    EXPECT_EQ(g[3][0], 1.0) << "the translation row of a row-vector matrix";
    EXPECT_EQ(Zelk::USDTools::fromGfMatrix4d(g), m);
}
