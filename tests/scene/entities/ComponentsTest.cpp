/*
 * Tests the scene components' hashes, change signals, copying, input checks and option texts. The
 * ref functions compute the expected hashes step by step, and ChangeLog turns signals into
 * "role:name" strings that are compared as one list, which checks order, number and silence
 * together. A refused camera value is followed through its return value, the captured log, the
 * signal count and the unchanged hash. The tests build their own components, so none depends on
 * another having run.
 */
#include "scene/entities/CameraComponent.h"
#include "scene/entities/EnvironmentDisplayComponent.h"
#include "scene/entities/Hashing.h"
#include "scene/entities/LightingComponent.h"
#include "scene/entities/MeshDisplayComponent.h"
#include "tests/scene/SceneLogCapture.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Zelk::SceneGraph;
using Zelk::Module::ColorRGBA;

namespace {

// The hash rules written out again from their definitions, independent of the library.
std::uint64_t refMix(std::uint64_t x)
{
    // Brings the high half down to the low bits, because the multiplications carry information
    // only upward. The unsigned products wrap modulo 2^64, which is well defined. An input of 0
    // stays 0 through all the steps.
    x ^= x >> 32;
    x *= 0xe9846af9b1a615dULL;
    x ^= x >> 32;
    x *= 0xe9846af9b1a615dULL;
    x ^= x >> 28;
    return x;
}
// The added constant keeps zeros from vanishing: with seed 0 and value 0 it is 0x9e3779b9 that
// gets mixed, not 0, so a leading zero field still moves the seed.
std::uint64_t refCombine(std::uint64_t seed, std::uint64_t v) { return refMix(seed + 0x9e3779b9ULL + v); }
std::uint64_t refFnv(const unsigned char* p, std::size_t n)
{
    // This start value is also the result for n = 0. In FNV-1a the byte is XORed in before the
    // multiplication; the other order gives different hashes.
    std::uint64_t h = 14695981039346656037ULL;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}
std::uint64_t refFloat(float f)
{
    // The test is true for -0 as well, so the assignment clears its sign bit and both zeros give
    // the same four bytes. NaN compares unequal and keeps its bits.
    if (f == 0.0f)
        f = 0.0f;
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    return refFnv(b, 4);
}
// Hashes the bytes as they lie in memory, so the result depends on the byte order of the machine.
std::uint64_t refInt(std::int32_t i)
{
    unsigned char b[4];
    std::memcpy(b, &i, 4);
    return refFnv(b, 4);
}
// Hashes a single byte, so false does not give the same result as refInt(0), which hashes four
// zero bytes.
std::uint64_t refBool(bool v)
{
    const unsigned char b = v ? 1 : 0;
    return refFnv(&b, 1);
}
// Each result is the seed for the next value, so the order of the list matters. An empty list
// gives 0.
std::uint64_t refFold(std::initializer_list<std::uint64_t> values)
{
    std::uint64_t seed = 0;
    for (std::uint64_t v : values)
        seed = refCombine(seed, v);
    return seed;
}
std::uint64_t refColor(const ColorRGBA& c)
{
    // Red, green and blue are folded to one value first and alpha joins in a second fold. A flat
    // fold over the four channels has one combining step fewer and would not match.
    return refFold({refFold({refFloat(c.r), refFloat(c.g), refFloat(c.b)}), refFloat(c.a)});
}

// One list serves several components, so the order of signals across them is kept. The connection
// captures a plain pointer to the log, which must therefore still exist whenever a followed
// component emits.
struct ChangeLog {
    std::vector<std::string> entries;
    // Component is normally deduced. Naming it, as in follow<DisplayComponent>(&mesh, ...),
    // selects the base class's signal together with that class's parameter names.
    template<class Component, class Id>
    void follow(Component* c, void (Component::*signal)(Id), const char* role)
    {
        QObject::connect(c, signal, [this, role](Id id) {
            entries.push_back(std::string(role) + ":" + Component::getParameterName(id));
        });
    }
};

} // namespace

TEST(ComponentHashes, FollowTheCombiningStepAndTheValueRules)
{
    EXPECT_EQ(std::size_t(0x7056449876c74c0aULL), qHash(quint64(refFnv((const unsigned char*)"\0\0\0\0", 4)), 0))
        << "the fixed text seed is Qt's hash of the FNV-1a hash of four zero bytes";

    LightingComponent light;
    light.setLightType(1);
    light.setColor(ColorRGBA(0.25f, 0.5f, 1.0f, 0.75f));
    light.setIntensity(-0.0f);
    // The light type goes in as the plain number 1, while the colour and the intensity go in as
    // hashes of their bytes. The intensity was set to -0 and is expected to hash as +0.
    EXPECT_EQ(light.hash(), refFold({1, refColor(light.getColor()), refFloat(0.0f)}));

    MeshDisplayComponent mesh;
    mesh.setVisible(false);
    mesh.setSubdivisionMethod(-2);
    mesh.setSubdivisionLength(2.5f);
    mesh.setSubdivisionNumber(7);
    // Visibility enters as a plain 0, not through refBool. The method is widened with its sign, so
    // -2 becomes 0xFFFFFFFFFFFFFFFE; widening it as an unsigned 32-bit number would give
    // 0xFFFFFFFE and another hash.
    EXPECT_EQ(mesh.hash(), refFold({0, std::uint64_t(std::int64_t(-2)), refFloat(2.5f), refInt(7)}));

    const CameraComponent camera;
    const CameraComponent::Parameters& p = camera.getParameters();
    // Both numbers become one value before they enter the camera's fold; listing them there
    // separately would not match.
    const std::uint64_t size = refFold({refInt(1920), refInt(1080)});
    EXPECT_EQ(camera.hash(),
              refFold({0, refBool(true), refFloat(0.01f), refFloat(1000.0f), 0, refColor(p.clearColor), refFloat(1.0f),
                       refFloat(1.0f), refFloat(24.0f), refFloat(36.0f), refFloat(24.0f), refBool(false),
                       refBool(true), size, refInt(100), refFloat(100.0f), refFloat(0.0f), refFloat(0.0f),
                       refFloat(0.0f)}));

    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    std::uint64_t expected = 0;
    // data() follows Eigen's default storage, column by column: m(0,0), m(1,0), m(2,0) and so on.
    for (int i = 0; i < 16; ++i)
        expected = refCombine(expected, refFloat(m.data()[i]));
    EXPECT_EQ(hashMatrix(m), expected);
    // This element is already +0 in the identity matrix, so only its sign bit changes and the
    // expected hash stays as it was.
    m(0, 1) = -0.0f;
    EXPECT_EQ(hashMatrix(m), expected) << "-0 hashes as +0";
}

TEST(ComponentSetters, EqualValuesAreSilentAndNaNIsAlwaysAChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LightingComponent light;
    MeshDisplayComponent mesh;
    EnvironmentDisplayComponent environment;
    CameraComponent camera;
    ChangeLog log;
    log.follow(&light, &LightingComponent::parameterChanged, "light");
    log.follow(&mesh, &MeshDisplayComponent::parameterChanged, "mesh");
    log.follow(&environment, &EnvironmentDisplayComponent::parameterChanged, "environment");
    log.follow(&camera, &CameraComponent::parameterChanged, "camera");

    light.setIntensity(1.0f); // the default
    light.setIntensity(nan);
    // NaN is unequal even to itself, so repeating it is announced again. That accounts for the two
    // light:intensity entries.
    light.setIntensity(nan);
    light.setColor(ColorRGBA(0, 0, 0, 1)); // alpha only
    // 10 is the default length and stays silent; the two mesh entries come from the NaN calls
    // below.
    mesh.setSubdivisionLength(10.0f);
    mesh.setSubdivisionLength(nan);
    mesh.setSubdivisionLength(nan);
    environment.setPanoramaTextureName(QString("")); // null and empty are equal
    environment.setDomePosition({0, 0, 1});
    environment.setDomeRadius(-1.0f);
    // The camera's setters also report a change through their result: 0 is the default exposure
    // and returns false, while each NaN returns true.
    EXPECT_FALSE(camera.setExposure(0.0f));
    EXPECT_TRUE(camera.setExposure(nan));
    EXPECT_TRUE(camera.setExposure(nan));
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"light:intensity", "light:intensity", "light:color", "mesh:subdivision_length",
                                        "mesh:subdivision_length", "environment:dome_position",
                                        "environment:dome_radius", "camera:exposure", "camera:exposure"}));
    EXPECT_EQ(light.getColor(), ColorRGBA(0, 0, 0, 1));
}

TEST(ComponentCopies, TakeOverOnlyWhatTheClassesShare)
{
    MeshDisplayComponent mesh;
    EnvironmentDisplayComponent environment;
    LightingComponent light, otherLight;
    CameraComponent camera, otherCamera;
    ChangeLog log;
    log.follow<DisplayComponent>(&mesh, &DisplayComponent::parameterChanged, "display");
    log.follow(&mesh, &MeshDisplayComponent::parameterChanged, "mesh");
    log.follow(&light, &LightingComponent::parameterChanged, "light");
    log.follow(&camera, &CameraComponent::parameterChanged, "camera");

    environment.setVisible(false);
    environment.setIntensity(5.0f);
    // The mesh starts visible and the environment is hidden, which gives the first
    // display:is_visible entry. The environment's intensity is not carried over and causes no
    // signal.
    mesh.copyFrom(environment);  // visibility only
    mesh.copyFrom(light);        // unrelated: nothing
    MeshDisplayComponent usdOnly;
    usdOnly.setUSDSubdivisionScheme(USDMeshSubdivisionScheme::Loop);
    // Taken while the mesh is still hidden; the next copy makes it visible again, so the hash has
    // to differ afterwards.
    const std::uint64_t before = mesh.hash();
    mesh.copyFrom(usdOnly);      // visibility back on; USD codes are not copied
    EXPECT_EQ(mesh.getUSDSubdivisionScheme(), USDMeshSubdivisionScheme::None);

    otherLight.setIntensity(2.0f);
    otherLight.setColor(ColorRGBA(1, 1, 1, 1));
    otherLight.setLightType(1);
    // The signals follow the copy's own order (type, colour, intensity), not the order in which
    // the values were set on otherLight.
    light.copyFrom(otherLight);
    light.copyFrom(camera);

    otherCamera.setExposure(1.0f);
    otherCamera.setFStop(2.0f);
    // Two fields differ, yet the copy sends a single camera:all. The second copy finds nothing
    // different and sends none.
    camera.copyFrom(otherCamera);
    camera.copyFrom(otherCamera);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"display:is_visible", "display:is_visible", "light:light_type",
                                                     "light:color", "light:intensity", "camera:all"}));
    EXPECT_NE(before, mesh.hash());
    EXPECT_EQ(mesh.hash(), usdOnly.hash()) << "USD codes stay out of the hash";
}

TEST(CameraComponent, RefusesBrokenValuesWithTheirMessages)
{
    struct Case {
        std::function<bool(CameraComponent&)> set;
        QString message; // empty: accepted
    };
    // The limits in the messages are the defaults, near 0.01 and far 1000. Equal planes are
    // refused: near 1000 fails, 999.5 passes. A field of view of 200 degrees fails in the focal
    // distance check: half of the 36 mm aperture width divided by tan(100°), 18 / -5.671, gives
    // -3.17389.
    const Case cases[] = {
        {[](CameraComponent& c) { return c.setNearClipPlane(1000); },
         "Can't set a Near Clip distance higher than Far Clip distance (Far=1000)"},
        {[](CameraComponent& c) { return c.setNearClipPlane(999.5f); }, ""},
        {[](CameraComponent& c) { return c.setFarClipPlane(0.01f); },
         "Can't set a Far Clip distance lower than Near Clip distance (Near=0.01)"},
        {[](CameraComponent& c) { return c.setClipPlanes(5, 5); },
         "Can't set a Far Clip distance lower than Near Clip distance (Near=5)"},
        {[](CameraComponent& c) { return c.setOrthographicZoomFactor(0); }, "Can't set a negative or null zoom factor (0)"},
        {[](CameraComponent& c) { return c.setOrthographicZoomFactor(-1); }, "Can't set a negative or null zoom factor (-1)"},
        {[](CameraComponent& c) { return c.setDistToTarget(-2); }, "Can't set a negative dist to target (-2)"},
        {[](CameraComponent& c) { return c.setDistToTarget(0); }, ""},
        {[](CameraComponent& c) { return c.setFocalDistanceInMm(0); }, ""},
        {[](CameraComponent& c) { return c.setApertureWidthInMm(-1); }, "Can't set a negative aperture width (-1)"},
        {[](CameraComponent& c) { return c.setApertureHeightInMm(-0.5f); }, "Can't set a negative aperture height (-0.5)"},
        {[](CameraComponent& c) { return c.setFieldOfView(200); }, "Can't set a negative focale dist (-3.17389)"},
        {[](CameraComponent& c) { return c.setProjectionType(CameraComponent::Count); }, "Invalid projection type (2)"},
        {[](CameraComponent& c) { return c.setProjectionType(CameraComponent::ProjectionType(7)); },
         "Invalid projection type (7)"},
    };
    for (const Case& c : cases) {
        // A fresh camera for each case keeps the limits at their defaults, whatever the case
        // before it set.
        CameraComponent camera;
        int announced = 0;
        QObject::connect(&camera, &CameraComponent::parameterChanged, [&](auto) { ++announced; });
        const std::uint64_t before = camera.hash();
        VornikTest::SceneLogCapture log;
        // A setter also returns false for a value equal to the current one, so the accepted cases
        // use values that differ from the defaults.
        const bool accepted = c.set(camera);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('|').toStdString();
        } else {
            EXPECT_FALSE(accepted) << c.message.toStdString();
            // Has to stop the test on a wrong count, because the next lines index the first
            // message.
            ASSERT_EQ(log.recorder->messages.size(), 1) << c.message.toStdString();
            EXPECT_EQ(log.recorder->messages[0].channel, "SceneGraph/Camera");
            EXPECT_EQ(log.recorder->messages[0].level, 1);
            EXPECT_TRUE(log.recorder->messages[0].text.startsWith(c.message)) << log.lines().join('|').toStdString();
            // A refusal may not leave a trace on the camera: no signal and the same hash as
            // before.
            EXPECT_EQ(announced, 0);
            EXPECT_EQ(camera.hash(), before);
        }
    }
}

TEST(CameraComponent, DefaultsClipPairsAndFieldOfView)
{
    CameraComponent camera;
    // Refers to the camera's live parameters, so later reads through p see what the setters did.
    const CameraComponent::Parameters& p = camera.getParameters();
    EXPECT_FLOAT_EQ(p.clearColor.r, 0.014443846f);
    EXPECT_EQ(p.clearColor.a, 1.0f);
    std::vector<CameraComponent::ParameterId> ids;
    QObject::connect(&camera, &CameraComponent::parameterChanged, [&](CameraComponent::ParameterId id) { ids.push_back(id); });
    EXPECT_TRUE(camera.setClipPlanes(0.01f, 500.0f)); // only far changes, both announced
    EXPECT_FALSE(camera.setClipPlanes(0.01f, 500.0f));
    EXPECT_TRUE(camera.setFieldOfView(90.0f));
    // Half of the 36 mm aperture width divided by tan(45°) is 18 mm.
    EXPECT_NEAR(p.focalDistanceInMm, 18.0f, 1e-4f);
    EXPECT_NEAR(camera.getHorizontalFieldOfView(), 90.0f, 1e-3f);
    // A copy, unlike p, so it can be edited without touching the camera. Unedited it equals the
    // current values, and setParameters returns false.
    CameraComponent::Parameters other = p;
    EXPECT_FALSE(camera.setParameters(other));
    other.exposure = 3.0f;
    EXPECT_TRUE(camera.setParameters(other));
    EXPECT_TRUE(camera.reset());
    using Id = CameraComponent::ParameterId;
    // The clip planes give two ids and the field of view one, announced as the focal distance it
    // sets. The changed parameter set and the reset give one All each; calls that returned false
    // add nothing.
    EXPECT_EQ(ids, (std::vector<Id>{Id::NearClipPlane, Id::FarClipPlane, Id::FocalDistanceInMm, Id::All, Id::All}));
    // 0.04045 still belongs to the straight part of the sRGB curve, so it is divided by 12.92,
    // giving about 0.00313.
    EXPECT_FLOAT_EQ(srgbToLinear(0.04045f), 0.04045f / 12.92f);
    EXPECT_TRUE(std::isnan(srgbToLinear(std::numeric_limits<float>::quiet_NaN())));
}

TEST(EnvironmentDisplay, ResetKeepsTheColourSpaceAndNamesEndAtTwelve)
{
    EnvironmentDisplayComponent environment;
    environment.setEnvironmentColorspace("acescg");
    environment.setDomeRadius(10.0f);
    ChangeLog log;
    // Connected after the two setters, so the log holds only what reset announces.
    log.follow(&environment, &EnvironmentDisplayComponent::parameterChanged, "environment");
    environment.reset();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"environment:dome_radius"}));
    EXPECT_EQ(environment.getEnvironmentColorspace(), "acescg");
    // An id past the last name yields an empty string, not a null pointer, so the result can be
    // used as text directly.
    EXPECT_STREQ(EnvironmentDisplayComponent::getParameterName(EnvironmentDisplayComponent::ParameterId(13)), "");
    EnvironmentDisplayComponent other;
    // The radius is back at its default by now, so the kept colour space is what sets the two
    // hashes apart.
    EXPECT_NE(environment.hash(), other.hash()) << "the colour space enters the hash";
}

TEST(MeshSubdivisionOptions, TextsAndTokensMapBothWays)
{
    EXPECT_EQ(usdMeshTriangleSubdivisionRuleFromString("catmull_clark"), USDMeshTriangleSubdivisionRule::CatmullClark);
    // Text lookup is case-sensitive and reports an unknown text as a false result, so callers can
    // tell it from None.
    EXPECT_FALSE(usdMeshSubdivisionSchemeFromString("Loop"));
    EXPECT_FALSE(usdMeshInterpolateBoundaryFromString(""));
    // A number outside the enumeration falls back to the text of None.
    EXPECT_EQ(toString(USDMeshFaceVaryingLinearInterpolation(9)), "none");
    EXPECT_EQ(toUSDToken(USDMeshSubdivisionScheme::CatmullClark).GetString(), "catmullClark");
    EXPECT_EQ(toUSDToken(USDMeshFaceVaryingLinearInterpolation::CornersPlus1).GetString(), "cornersPlus1");
    // Token lookup has no failure result: a token that names no scheme becomes None.
    EXPECT_EQ(usdMeshSubdivisionSchemeFromUSDToken(TfToken("all")), USDMeshSubdivisionScheme::None);
    EXPECT_EQ(usdMeshInterpolateBoundaryFromUSDToken(TfToken("edgeAndCorner")), USDMeshInterpolateBoundary::EdgeAndCorner);
    for (int v = 0; v < 6; ++v) {
        const auto value = USDMeshFaceVaryingLinearInterpolation(v);
        EXPECT_EQ(usdMeshFaceVaryingLinearInterpolationFromString(toString(value)), value);
        EXPECT_EQ(usdMeshFaceVaryingLinearInterpolationFromUSDToken(toUSDToken(value)), value);
    }
    // Compares addresses, not contents: toString returns a reference, and the None of two
    // different enumerations leads to the same string object.
    EXPECT_EQ(&toString(USDMeshSubdivisionScheme::None), &toString(USDMeshTriangleSubdivisionRule::None))
        << "texts are held once";
}
