// SdfPath's grammar and operations; rotations, quaternions and the 3x3 matrix.
#include "scene/usdvalues/UsdValues.h"
#include "tests/scene/SceneLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Zelk::UsdValues;

// Rows pair an input text with the path it should parse to. The constructor and IsValidPathString
// are checked side by side, so a text must not be accepted by one and refused by the other.
TEST(UsdPaths, TextIsParsedByThePathGrammar)
{
    struct Case {
        const char* text;
        const char* canonical; // nullptr: no path
        bool absolute, prim, property;
    };
    // The three flags are independent of the text comparison: "/" is absolute yet neither prim nor
    // property, while "." and ".." count as prim paths. A leading "./" is dropped ("./A" reads as
    // "A"), but ".." is accepted only at the front, so "../../A" parses and "/A/../B" does not. A
    // property ends the path, which rules out "/A.x.y" and "/A.x/B".
    const Case cases[] = {
        {"/", "/", true, false, false},
        {"/A", "/A", true, true, false},
        {"/A/B_2", "/A/B_2", true, true, false},
        {"/A/B.size", "/A/B.size", true, false, true},
        {"/A.primvars:st", "/A.primvars:st", true, false, true},
        {"A/B", "A/B", false, true, false},
        {"./A", "A", false, true, false},
        {".", ".", false, true, false},
        {"..", "..", false, true, false},
        {"../../A", "../../A", false, true, false},
        {".x", ".x", false, false, true},
        {"../.x", "../.x", false, false, true},
        {"", nullptr, false, false, false},
        {"//A", nullptr, false, false, false},
        {"/A/", nullptr, false, false, false},
        {"/1A", nullptr, false, false, false},
        {"/A B", nullptr, false, false, false},
        {"/A/../B", nullptr, false, false, false},
        {"/.x", nullptr, false, false, false},
        {"/A.x.y", nullptr, false, false, false},
        {"/A.x:", nullptr, false, false, false},
        {"/A.x/B", nullptr, false, false, false},
        {"/A{v=x}", nullptr, false, false, false},
        {"/A.rel[/B]", nullptr, false, false, false},
        {"/Mat\xc3\xa9", nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        const SdfPath path(c.text);
        EXPECT_EQ(SdfPath::IsValidPathString(c.text), c.canonical != nullptr) << c.text;
        // Refused text has to give the empty path. The continue also keeps the null canonical
        // pointer from reaching the string comparison below.
        if (!c.canonical) {
            EXPECT_TRUE(path.IsEmpty()) << c.text;
            continue;
        }
        EXPECT_EQ(path.GetString(), c.canonical) << c.text;
        EXPECT_EQ(path.IsAbsolutePath(), c.absolute) << c.text;
        EXPECT_EQ(path.IsPrimPath(), c.prim) << c.text;
        EXPECT_EQ(path.IsPropertyPath(), c.property) << c.text;
        // Parsing the canonical text must be a fixed point: "./A" becomes "A", and "A" has to
        // parse to the same path again.
        EXPECT_EQ(SdfPath(path.GetString()), path) << "the text reads back: " << c.text;
    }
    EXPECT_TRUE(SdfPath("/").IsAbsoluteRootPath());
    EXPECT_EQ(SdfPath(), SdfPath::EmptyPath());
    EXPECT_EQ(SdfPath("."), SdfPath::ReflexiveRelativePath());
}

TEST(UsdPaths, IdentifiersAreAsciiLettersDigitsAndUnderscores)
{
    for (const char* name : {"a", "_", "Mesh_01", "__0"})
        EXPECT_TRUE(SdfPath::IsValidIdentifier(name)) << name;
    // The last name holds the two UTF-8 bytes of an accented letter, so bytes outside ASCII are
    // refused as well as punctuation and a leading digit.
    for (const char* name : {"", "0a", "a b", "a-b", "a.b", "a:b", "caf\xc3\xa9"})
        EXPECT_FALSE(SdfPath::IsValidIdentifier(name)) << name;
    // Colons join identifiers, and each piece must be an identifier itself: "primvars::st" fails
    // on the empty piece between its two colons.
    EXPECT_TRUE(SdfPath::IsValidNamespacedIdentifier("primvars:st"));
    EXPECT_FALSE(SdfPath::IsValidNamespacedIdentifier("primvars::st"));
}

TEST(UsdPaths, ElementsParentsAndAppending)
{
    const SdfPath b("/A/B");
    EXPECT_EQ(b.GetName(), "B");
    EXPECT_EQ(b.GetNameToken(), TfToken("B"));
    EXPECT_EQ(SdfPath("/A/B.x:y").GetName(), "x:y");
    EXPECT_EQ(SdfPath("/").GetName(), "");
    EXPECT_EQ(SdfPath("..").GetName(), "..");

    // Absolute paths run out at the top: "/A" gives "/", then "/" gives the empty path. Relative
    // ones keep climbing instead: "A" gives ".", then "..", then "../..". The parent of a property
    // is the prim that owns it.
    const std::pair<const char*, const char*> parents[] = {
        {"/A/B", "/A"}, {"/A", "/"}, {"/", ""}, {"/A/B.x", "/A/B"}, {"A", "."}, {".", ".."}, {"../A", ".."},
        {"..", "../.."}, {"", ""}};
    for (const auto& [path, parent] : parents)
        EXPECT_EQ(SdfPath(path).GetParentPath().GetString(), parent) << path;
    EXPECT_EQ(SdfPath("/A/B.x").GetPrimPath(), b);

    // The separator depends on the base: "/A/B" gains "/C", the root must not end up as "//C", and
    // "." vanishes so that the result is plain "C".
    EXPECT_EQ(b.AppendChild(TfToken("C")).GetString(), "/A/B/C");
    EXPECT_EQ(SdfPath("/").AppendChild(TfToken("C")).GetString(), "/C");
    EXPECT_EQ(SdfPath(".").AppendChild(TfToken("C")).GetString(), "C");
    // A bad name, a property as base and an empty base all yield the empty path, so a caller can
    // test the result with IsEmpty.
    EXPECT_TRUE(b.AppendChild(TfToken("2C")).IsEmpty());
    EXPECT_TRUE(SdfPath("/A.x").AppendChild(TfToken("C")).IsEmpty());
    EXPECT_TRUE(SdfPath().AppendChild(TfToken("C")).IsEmpty());
    EXPECT_EQ(b.AppendProperty(TfToken("a:b")).GetString(), "/A/B.a:b");
    EXPECT_TRUE(SdfPath("/").AppendProperty(TfToken("a")).IsEmpty());
    // The element's own first character picks the kind: "C" becomes a child prim, ".size" a
    // property.
    EXPECT_EQ(b.AppendElementString("C").GetString(), "/A/B/C");
    EXPECT_EQ(b.AppendElementString(".size").GetString(), "/A/B.size");
    EXPECT_TRUE(b.AppendElementString("C D").IsEmpty());
    EXPECT_EQ(b.AppendElementToken(TfToken("Looks_0")).GetString(), "/A/B/Looks_0");

    // Each leading ".." in the suffix takes one parent step before the rest is added. "A" with
    // "../../B" goes "A", ".", "..", then "../B". "/A" with "../.." steps past the root and ends
    // empty. An absolute suffix is refused, and a property as base accepts "." but no child.
    const std::tuple<const char*, const char*, const char*> appends[] = {
        {"/A", "B/C", "/A/B/C"}, {"/A/B", "../C", "/A/C"}, {"/A", ".", "/A"}, {"/A", "B.x", "/A/B.x"},
        {"/", "A", "/A"},        {"/A", "../..", ""},      {"/A", "/B", ""}, {"/A.x", "B", ""},
        {"/A.x", ".", "/A.x"},   {"A", "../../B", "../B"}};
    for (const auto& [base, suffix, result] : appends)
        EXPECT_EQ(SdfPath(base).AppendPath(SdfPath(suffix)).GetString(), result) << base << " + " << suffix;
}

TEST(UsdPaths, RelativePathsAndPrefixes)
{
    // The result climbs from the anchor to the common ancestor, then descends. "/X.p" from "/A/B"
    // needs two steps up to the root, hence "../../X.p". A path that is already relative comes
    // back as it was, and an anchor that is a property or relative gives the empty path.
    const std::tuple<const char*, const char*, const char*> relatives[] = {
        {"/A/B/C", "/A", "B/C"},     {"/A", "/A", "."},          {"/A/X", "/A/B", "../X"}, {"/X.p", "/A/B", "../../X.p"},
        {"/A/B.p", "/A/B", ".p"},    {"/", "/A", ".."},          {"/A/B", "/", "A/B"},     {"C", "/A", "C"},
        {"/A", "/A.p", ""},          {"/A", "B", ""}};
    for (const auto& [path, anchor, result] : relatives) {
        const SdfPath relative = SdfPath(path).MakeRelativePath(SdfPath(anchor));
        EXPECT_EQ(relative.GetString(), result) << path << " from " << anchor;
        // Appending undoes the operation only for absolute inputs with a result: "C" from "/A"
        // stays "C", but "/A" plus "C" would be "/A/C".
        if (*result && SdfPath(path).IsAbsolutePath()) {
            EXPECT_EQ(SdfPath(anchor).AppendPath(relative), SdfPath(path)) << "back again: " << path;
        }
    }
    EXPECT_TRUE(SdfPath("/A/B").HasPrefix(SdfPath("/A")));
    EXPECT_TRUE(SdfPath("/A/B").HasPrefix(SdfPath("/A/B")));
    EXPECT_TRUE(SdfPath("/A/B.x").HasPrefix(SdfPath("/A")));
    EXPECT_TRUE(SdfPath("/A").HasPrefix(SdfPath("/")));
    // Prefixes are matched by whole elements, not by characters, so "/A" is no prefix of "/AB".
    EXPECT_FALSE(SdfPath("/AB").HasPrefix(SdfPath("/A")));
    EXPECT_FALSE(SdfPath("/A").HasPrefix(SdfPath()));
}

TEST(UsdRotations, QuaternionsRotationsAndMatricesAgree)
{
    // A quaternion stores the cosine and sine of half the angle. For 90 degrees both are those of
    // 45 degrees, sqrt(0.5).
    const double s = std::sqrt(0.5);
    // 90 degrees about Z takes +X to +Y: row vector (1, 0, 0) times the matrix is row 0.
    GfRotation quarter;
    quarter.SetQuat(GfQuatd(s, 0, 0, s));
    EXPECT_NEAR(quarter.GetAngle(), 90.0, 1e-12);
    EXPECT_NEAR(quarter.GetAxis()[2], 1.0, 1e-12);
    const GfMatrix4d m(quarter, GfVec3d(1, 2, 3));
    EXPECT_NEAR(m[0][0], 0.0, 1e-12);
    EXPECT_NEAR(m[0][1], 1.0, 1e-12);
    EXPECT_NEAR(m[1][0], -1.0, 1e-12);
    EXPECT_EQ(m.ExtractTranslation(), GfVec3d(1, 2, 3));

    // Quaternions of several axes survive matrix and back, up to sign.
    const GfQuaternion cases[] = {GfQuaternion(s, GfVec3d(0, 0, s)), GfQuaternion(0.5, GfVec3d(0.5, 0.5, 0.5)),
                                  GfQuaternion(0, GfVec3d(1, 0, 0)), GfQuaternion(0, GfVec3d(0, 0.6, 0.8)),
                                  GfQuaternion(1, GfVec3d(0, 0, 0)), GfQuaternion(-0.1, GfVec3d(0.7, -0.7, 0.1))};
    for (const GfQuaternion& q : cases) {
        const GfQuaternion unit = q.GetNormalized();
        GfRotation rotation;
        rotation.SetQuat(GfQuatd(unit.GetReal(), unit.GetImaginary()));
        const GfQuaternion back = GfMatrix4d(rotation, GfVec3d(0, 0, 0)).ExtractRotationMatrix().ExtractRotationQuaternion();
        // q and -q describe the same rotation, so the way back may return either. The sign comes
        // from the dot product over four components, because the real part alone says nothing for
        // half turns, where it is zero.
        const double sign = back.GetReal() * unit.GetReal() + back.GetImaginary()[0] * unit.GetImaginary()[0] +
                                        back.GetImaginary()[1] * unit.GetImaginary()[1] +
                                        back.GetImaginary()[2] * unit.GetImaginary()[2] <
                                    0
                                ? -1.0
                                : 1.0;
        EXPECT_NEAR(back.GetReal() * sign, unit.GetReal(), 1e-9);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back.GetImaginary()[i] * sign, unit.GetImaginary()[i], 1e-9);
    }
    // A zero quaternion has no direction to keep, so normalizing must give the identity rather
    // than divide by zero.
    EXPECT_EQ(GfQuaternion(0, GfVec3d(0, 0, 0)).GetNormalized(), GfQuaternion::GetIdentity());

    // Row vectors: in A * B, A acts first.
    GfMatrix4d scale;
    scale.SetScale(GfVec3d(2, 3, 4));
    const GfMatrix4d scaleThenMove = scale * GfMatrix4d(GfRotation(), GfVec3d(1, 0, 0));
    // The order shows in this entry: scaling first leaves the move at 1, while moving first would
    // scale it to 2.
    EXPECT_EQ(scaleThenMove[3][0], 1.0);
    EXPECT_EQ(scaleThenMove[0][0], 2.0);
}

TEST(UsdRotations, OrthonormalizeFindsTheNearestRotation)
{
    GfMatrix3d m;
    m[0][0] = 1.0;
    m[0][1] = 0.1;
    m[1][0] = -0.05;
    m[1][1] = 1.1;
    m[2][2] = 0.9;
    // The checks below mean something only for a matrix that converged, hence ASSERT. The argument
    // false turns off the warning, not the return value.
    ASSERT_TRUE(m.Orthonormalize(false));
    // A rotation times its transpose is the identity. A reflection passes that test too, so the
    // determinant must also be +1.
    const GfMatrix3d product = m * m.GetTranspose();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product[r][c], r == c ? 1.0 : 0.0, 1e-12);
    EXPECT_NEAR(m.GetDeterminant(), 1.0, 1e-12);
    GfMatrix3d singular;
    singular[2][2] = 0.0;
    // The capture has to exist before both failing calls: the first must add no line, the second
    // exactly one.
    VornikTest::SceneLogCapture log;
    EXPECT_FALSE(singular.Orthonormalize(false));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(singular.Orthonormalize());
    EXPECT_EQ(log.lines(), QStringList{"1 SceneGraph: Orthonormalize did not converge."});
    EXPECT_EQ(singular[2][2], 0.0) << "a matrix that fails stays as it was";
}

TEST(UsdVectors, NormalizingFloorsTheLength)
{
    EXPECT_EQ(GfVec3f(3, 0, 4).GetLength(), 5.0f);
    EXPECT_EQ(GfVec3f(3, 0, 4).GetNormalized(), GfVec3f(0.6f, 0.0f, 0.8f));
    EXPECT_EQ(GfVec3f(0, 0, 0).GetNormalized(), GfVec3f(0, 0, 0));
    // Below the floor the result is not of unit length: 1e-11 / 1e-10 = 0.1. The same floor lets
    // the zero vector above stay zero instead of turning into NaN.
    EXPECT_NEAR(GfVec3d(1e-11, 0, 0).GetNormalized()[0], 0.1, 1e-15) << "divided by the floor 1e-10";
}
