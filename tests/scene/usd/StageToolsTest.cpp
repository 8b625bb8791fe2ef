// The stage-free path, name, transform and custom-data key tools, and unindexing.
#include "scene/usd/ArrayConversions.h"
#include "scene/usd/CustomDataKeys.h"
#include "scene/usd/PathTools.h"
#include "scene/usd/PrimNames.h"
#include "scene/usd/TransformTools.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <numbers>

using namespace Zelk::USDTools;
using Zelk::UsdValues::GfVec2f;
using Zelk::UsdValues::VtArray;

namespace {

SdfPath path(const char* text)
{
    return SdfPath(text);
}

} // namespace

TEST(PathTools, ReparentingMovesPathsBetweenParents)
{
    struct Case {
        const char* path;
        const char* oldParent;
        const char* newParent;
        const char* result;
    };
    // Only the leading part equal to the old parent is exchanged: /src/geo.points under /dst/x
    // becomes /dst/x/geo.points, with the property kept. /other/geo does not lie under /src and
    // comes back unchanged. With "/" as the old parent, the whole path moves below the new one.
    const Case cases[] = {
        {"/src/geo/Mesh", "/src", "/dst", "/dst/geo/Mesh"},
        {"/src", "/src", "/dst", "/dst"},
        {"/src/geo.points", "/src", "/dst/x", "/dst/x/geo.points"},
        {"/src/geo", "/src", "", "/geo"},
        {"/other/geo", "/src", "/dst", "/other/geo"},
        {"/src/geo", "/", "/dst", "/dst/src/geo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reparentPath(path(c.path), path(c.oldParent), path(c.newParent)).GetString(), c.result) << c.path;
        // The three functions differ only in the order of their arguments: path, old, new; then
        // old, new, path; then new, old, path. As all are of the same type, a mix-up would
        // compile, so every case runs through all three.
        EXPECT_EQ(reparentPathFromTo(path(c.oldParent), path(c.newParent), path(c.path)).GetString(), c.result);
        EXPECT_EQ(reparentPathToFrom(path(c.newParent), path(c.oldParent), path(c.path)).GetString(), c.result);
    }
}

TEST(PathTools, MappingUnderAParentDropsTheFirstElement)
{
    // /A/B/C loses A and becomes /root/B/C. A path of one element has nothing left below it, so it
    // keeps its name: /A becomes /root/A. Properties stay on their prim, and relative paths are
    // treated like absolute ones.
    const std::pair<const char*, const char*> cases[] = {
        {"/A", "/root/A"}, {"/A/B/C", "/root/B/C"}, {"/A.x", "/root/A.x"}, {"/A/B.x", "/root/B.x"}, {"A", "/root/A"},
        {"A/B", "/root/B"}};
    for (const auto& [p, result] : cases)
        EXPECT_EQ(mapPathUnderParent(path("/root"), path(p)).GetString(), result) << p;
}

TEST(PathTools, AncestorsAndDescendants)
{
    std::vector<std::string> seen;
    auto collect = [&](const SdfPath& p) { seen.push_back(p.GetString()); };
    // The walk goes from the nearest ancestor up to the root and leaves out the path itself. For a
    // property, the first stop is the prim that owns it.
    forEachAncestorPath(path("/A/B.x"), collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"/A/B", "/A", "/"}));
    seen.clear();
    forEachAncestorPath(path("/A"), collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"/"}));
    seen.clear();
    // Paths without an absolute parent visit nothing. That holds for the root and also for the
    // relative A/B, although it has A above it.
    for (const char* p : {"/", "", "A/B", "."})
        forEachAncestorPath(path(p), collect);
    EXPECT_TRUE(seen.empty());

    struct Case {
        const char* path;
        const char* ancestor;
        bool descendant;
    };
    // Whole elements are compared, not text, so /AB is not under /A. A property of the ancestor
    // itself, /A.x, does not count, while /A/B.x does. The root is not taken as an ancestor here,
    // although forEachAncestorPath visits it.
    const Case cases[] = {
        {"/A/B", "/A", true},   {"/A/B/C", "/A", true}, {"/A", "/A", false},  {"/A.x", "/A", false},
        {"/AB", "/A", false},   {"/A", "/", false},     {"/A", "", false},    {"", "/A", false},
        {"/A/B.x", "/A", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDescendantPath(path(c.path), path(c.ancestor)), c.descendant) << c.path << " under " << c.ancestor;
        // The second function adds only equality, so /A.x under /A stays false for both.
        EXPECT_EQ(isSameOrDescendantPath(path(c.path), path(c.ancestor)),
                  c.descendant || path(c.path) == path(c.ancestor));
    }
    EXPECT_TRUE(isSameOrDescendantPath(SdfPath(), SdfPath()));
}

TEST(PathTools, IdentifiersAndChildren)
{
    EXPECT_EQ(appendChild(path("/root"), std::string("Looks")).GetString(), "/root/Looks");
    EXPECT_EQ(appendChild(path("/root"), TfToken("Looks")).GetString(), "/root/Looks");
    // A name that is no identifier, here with a leading digit and a blank, gives an empty path;
    // appendChild does not repair it.
    EXPECT_TRUE(appendChild(path("/root"), std::string("2 sided")).IsEmpty());
    EXPECT_TRUE(isValidIdentifier("_Mat_001"));
    EXPECT_FALSE(isValidIdentifier("Mat.001"));
    // Replacement goes byte by byte: the accented letter takes two bytes in UTF-8 and so turns
    // into two underscores. This is why the size check below holds for every case.
    const std::pair<const char*, const char*> cases[] = {
        {"Mat.001", "Mat_001"}, {"2 sided", "2_sided"}, {"", ""}, {"a_b-c", "a_b_c"}, {"caf\xc3\xa9", "caf__"}};
    for (const auto& [name, result] : cases) {
        EXPECT_EQ(toValidIdentifier(name), result) << name;
        EXPECT_EQ(toValidIdentifier(name).size(), std::string(name).size());
    }
}

TEST(PrimNames, TrailingNumbersSplitAndJoin)
{
    using Zelk::SceneGraph::splitTrailingNumber;
    // Only the last run of digits counts, so a1b2 gives a1b and 2. Leading zeros are lost: mesh007
    // gives 7, and joining the parts again would give mesh7. -1 stands for no number; 2147483647
    // is the largest int and still fits.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"mesh12", "mesh", 12}, {"mesh", "mesh", -1},  {"123", "", 123},
        {"", "", -1},           {"mesh007", "mesh", 7}, {"a1b2", "a1b", 2},
        // Digits beyond the int range count as no number.
        {"mesh99999999999", "mesh99999999999", -1}, {"m2147483647", "m", 2147483647}};
    for (const auto& [name, base, number] : cases)
        EXPECT_EQ(splitTrailingNumber(name), (std::pair<std::string, int>{base, number})) << name;
    EXPECT_EQ(Zelk::SceneGraph::appendNumber("mesh", 13), "mesh13");
    // -1 gets no special treatment here, so a caller passing on the result of splitTrailingNumber
    // has to check for it first.
    EXPECT_EQ(Zelk::SceneGraph::appendNumber("a", -1), "a-1");
    // Only the last name is carried over; the geo level between is dropped.
    EXPECT_EQ(Zelk::SceneGraph::appendPathName(path("/dst"), path("/src/geo/Mesh")).GetString(), "/dst/Mesh");
    EXPECT_TRUE(Zelk::SceneGraph::getNameAsQString(path("/src/Caf\xc3\xa9")).isEmpty()) << "not a path: no name";
    EXPECT_EQ(Zelk::SceneGraph::getNameAsQString(path("/src/geo.points")), QStringLiteral("points"));
}

TEST(TransformTools, ComposeAndDecomposeAreInverse)
{
    // A rotation quaternion holds the cosine and sine of half the angle. For a quarter turn that
    // is 45 degrees, and both are sqrt(0.5).
    const double s = std::sqrt(0.5);
    const GfQuaternion quarterZ(s, GfVec3d(0, 0, s));
    const GfMatrix4d m = composeTransform(quarterZ, GfVec3f(2, 3, 4), GfVec3f(1, 2, 3));
    // Scaled, then turned a quarter about Z, then moved: +X becomes 2 * +Y.
    EXPECT_NEAR(m[0][1], 2.0, 1e-12);
    EXPECT_NEAR(m[0][0], 0.0, 1e-12);
    // The translation is in the last row, as Gf matrices multiply row vectors from the left. For
    // the same reason row 0, checked above, is the image of the X axis.
    EXPECT_EQ(m[3][0], 1.0);
    const TransformComponents parts = decomposeTransform(m);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(parts.scale[i], double(i + 2), 1e-12);
        EXPECT_NEAR(parts.translation[i], double(i + 1), 1e-12);
    }
    EXPECT_NEAR(parts.rotation.GetLength(), 1.0, 1e-12);
    // A quaternion and its negative describe the same rotation, so the signs are left out of the
    // comparison.
    EXPECT_NEAR(std::abs(parts.rotation.GetReal()), s, 1e-12);
    EXPECT_NEAR(std::abs(parts.rotation.GetImaginary()[2]), s, 1e-12);

    // A flattened axis: its row is multiplied by the epsilon, not by its inverse.
    const TransformComponents flat = decomposeTransform(composeTransform(GfQuaternion::GetIdentity(), GfVec3f(1, 0, 1),
                                                                         GfVec3f(0, 0, 0)));
    EXPECT_EQ(flat.scale[1], 0.0);
    // Dividing the zero row by its zero length would give NaN, and this length check would fail.
    EXPECT_NEAR(flat.rotation.GetLength(), 1.0, 1e-12);
    // Below the epsilon in size, the result is the epsilon itself, and the sign is lost: -1e-7
    // gives +1e-6. At exactly the epsilon the true inverse is taken, so -1e-6 gives -1e6.
    EXPECT_EQ(safeInverse(1e-7, 1e-6), 1e-6);
    EXPECT_EQ(safeInverse(-1e-7, 1e-6), 1e-6);
    EXPECT_EQ(safeInverse(4.0, 1e-6), 0.25);
    EXPECT_EQ(safeInverse(-1e-6, 1e-6), -1e6);
}

TEST(TransformTools, MatrixConversionsSuffixesAndVisibility)
{
    Eigen::Matrix4f m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = float(i) * 0.1f + 0.05f;
    // The elements are copied in memory order. Eigen stores columns one after another by default
    // and Gf stores rows, so the result is the transpose by index, which is what turns a
    // column-vector matrix into a row-vector one. Widening float to double is exact, so the checks
    // need no tolerance.
    const GfMatrix4d g = toGfMatrix4d(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g.GetArray()[i], double(m.data()[i]));
    EXPECT_EQ(fromGfMatrix4d(g), m);

    // The suffix is all that follows the second colon, later colons included:
    // xformOp:rotateXYZ:a:b gives a:b.
    const std::pair<const char*, const char*> suffixes[] = {{"xformOp:translate", ""},
                                                            {"xformOp:transform", ""},
                                                            {"xformOp:translate:pivot", "pivot"},
                                                            {"xformOp:rotateXYZ:a:b", "a:b"},
                                                            {"xformOp:", ""},
                                                            {"xformOp", ""},
                                                            {"xformOp:scale:", ""}};
    for (const auto& [name, suffix] : suffixes)
        EXPECT_EQ(getXformOpNameSuffix(name), suffix) << name;

    EXPECT_EQ(toVisibility(TfToken("invisible")), Invisible);
    EXPECT_EQ(toVisibility(TfToken("inherited")), Inherited);
    // Only "invisible" and "inherited" are recognised; other tokens count as visible.
    EXPECT_EQ(toVisibility(TfToken("visible")), Visible);
    EXPECT_EQ(toVisibility(TfToken()), Visible);
    // The second member alone decides: an invisible first member does not hide the prim when the
    // second is inherited.
    EXPECT_FALSE((PrimVisibility{Inherited, Invisible}).isVisible());
    EXPECT_TRUE((PrimVisibility{Invisible, Inherited}).isVisible());
}

TEST(CustomDataKeys, ScopesNameTheirDictionaries)
{
    EXPECT_EQ(getCustomDataScopeKey(Vq), "vq");
    EXPECT_EQ(getCustomDataScopeKey(Runtime), "runtime");
    // Values outside the enumerators are accepted and must not yield a usable key. With such a
    // scope makeCustomDataKeyPath returns an empty token, not a key without its prefix.
    EXPECT_EQ(getCustomDataScopeKey(CustomDataScope(2)), "");
    EXPECT_EQ(getCustomDataKeyPrefix(Vq), "ostrell:vq:");
    EXPECT_EQ(getCustomDataKeyPrefix(Runtime), "ostrell:runtime:");
    EXPECT_EQ(getCustomDataKeyPrefix(CustomDataScope(-1)), "");
    EXPECT_EQ(makeCustomDataKeyPath(Runtime, TfToken("is_predefined")), TfToken("ostrell:runtime:is_predefined"));
    EXPECT_EQ(makeCustomDataKeyPath(CustomDataScope(2), TfToken("is_predefined")), TfToken());
}

TEST(Unindexing, IndicesPickValuesAndOutOfRangeOnesAreSkipped)
{
    const VtArray<GfVec2f> values{GfVec2f(0, 0), GfVec2f(1, 0), GfVec2f(0, 1)};
    EXPECT_EQ(unindexValues(values, VtArray<int>{0, 1, 2, 2, 1, 0}),
              (VtArray<GfVec2f>{values[0], values[1], values[2], values[2], values[1], values[0]}));
    // 3 is one past the last of the three values and -1 lies before the first, so both are
    // dropped. The result has two values for four indices, so positions after a bad index no
    // longer line up with the index list.
    EXPECT_EQ(unindexValues(values, VtArray<int>{2, 3, -1, 0}), (VtArray<GfVec2f>{values[2], values[0]}));
    const VtArray<GfVec3f> normals{GfVec3f(0, 1, 0)};
    EXPECT_EQ(unindexValues(normals, VtArray<int>{0, 0}).size(), 2u);
}
