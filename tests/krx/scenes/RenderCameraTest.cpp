#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/krx/KrxModules.h"
#include "krx/scenes/RenderCamera.h"

namespace {

using Matrix = std::array<double, 16>;

class KrxRenderCameras : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        krxRenderCameraModuleEntry(manager, 0);
        krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
        camera = cameras->createCamera();
    }
    void TearDown() override
    {
        cameras->destroyCamera(camera);
        krxRenderCameraModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }
    Matrix matrix(uint32_t kind, KRXRenderCamera* of = nullptr)
    {
        Matrix m;
        KRXRenderCamera* c = of ? of : camera;
        c->getMatrixD(c->instance, kind, m.data());
        return m;
    }
    std::array<float, 24> planes()
    {
        std::array<float, 24> p;
        camera->getFrustumPlanes(camera->instance, p.data());
        return p;
    }
    void lookAt(const double (&eye)[3], const double (&center)[3], int32_t leftHanded = 0)
    {
        const double up[3] = {0, 1, 0};
        camera->setLookAt(camera->instance, eye, center, up, leftHanded);
    }
    IKRXRenderCamera* cameras = nullptr;
    KRXRenderCamera* camera = nullptr;
};

void expectNear(const Matrix& actual, const Matrix& expected, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return m;
}

const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(KrxRenderCameras, NewCameraAndUnknownKindsGiveZeros)
{
    for (uint32_t kind : {0u, 1u, 2u, 6u, 99u}) {
        SCOPED_TRACE(kind);
        expectNear(matrix(kind), Matrix{}, 0.0);
        std::array<float, 16> f;
        f.fill(7.0f);
        camera->getMatrix(camera->instance, kind, f.data());
        for (float v : f)
            EXPECT_EQ(v, 0.0f);
    }
    lookAt({1, 2, 3}, {0, 0, 0});
    expectNear(matrix(6), Matrix{}, 0.0);
}

TEST_F(KrxRenderCameras, LookAtInBothHandednesses)
{
    lookAt({0, 0, 5}, {0, 0, 0}, 0);
    expectNear(matrix(KRX_CAMERA_VIEW), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}, 1e-15);
    lookAt({0, 0, 5}, {0, 0, 0}, 1);
    expectNear(matrix(KRX_CAMERA_VIEW), {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 5, 1}, 1e-15);
    EXPECT_EQ(camera->lookAtLeftHanded, 1u);
}

TEST_F(KrxRenderCameras, PerspectiveForEachHandednessAndDepthRange)
{
    struct Case {
        int32_t leftHanded, zeroToOne;
        double p22, p23, p32;
    };
    // fovY = π/2, square, near 1, far 3.
    const Case cases[] = {
        {0, 0, -2.0, -1.0, -3.0},
        {0, 1, -1.5, -1.0, -1.5},
        {1, 0, 2.0, 1.0, -3.0},
        {1, 1, 1.5, 1.0, -1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "leftHanded " << c.leftHanded << " zeroToOne " << c.zeroToOne);
        camera->setPerspective(camera->instance, float(M_PI / 2), 640, 640, 1, 3, c.leftHanded, c.zeroToOne);
        const Matrix p = matrix(KRX_CAMERA_PROJECTION);
        Matrix expected{};
        expected[0] = expected[5] = 1.0;
        expected[10] = c.p22;
        expected[11] = c.p23;
        expected[14] = c.p32;
        expectNear(p, expected, 1e-6); // built in float
        EXPECT_EQ(camera->zeroToOne, uint32_t(c.zeroToOne));
    }
    // The aspect ratio narrows x: w = h × height / width.
    camera->setPerspective(camera->instance, float(M_PI / 2), 200, 100, 1, 3, 0, 0);
    EXPECT_NEAR(matrix(KRX_CAMERA_PROJECTION)[0], 0.5, 1e-6);
    // Degenerate sizes give infinities, not a stop.
    camera->setPerspective(camera->instance, float(M_PI / 2), 0, 100, 1, 1, 0, 0);
    EXPECT_TRUE(std::isinf(matrix(KRX_CAMERA_PROJECTION)[0]));
    EXPECT_FALSE(std::isfinite(matrix(KRX_CAMERA_PROJECTION)[10]));
}

TEST_F(KrxRenderCameras, Orthographic)
{
    camera->setOrthographic(camera->instance, -2, 2, -1, 3, 1, 5, 0, 0);
    expectNear(matrix(KRX_CAMERA_PROJECTION), {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -0.5, 0, 0, -0.5, -1.5, 1}, 1e-15);
    camera->setOrthographic(camera->instance, -2, 2, -1, 3, 1, 5, 1, 1);
    expectNear(matrix(KRX_CAMERA_PROJECTION), {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.25, 0, 0, -0.5, -0.25, 1}, 1e-15);
}

TEST_F(KrxRenderCameras, FrustumPlanesAreRowSumsOfTheProjection)
{
    Matrix m;
    for (int i = 0; i < 16; ++i)
        m[i] = i + 1; // row r = (r+1, r+5, r+9, r+13)
    auto row = [&](int r) { return std::array<double, 4>{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    auto expectPlane = [&](int k, std::array<double, 4> a, std::array<double, 4> b, double sign) {
        const auto p = planes();
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(p[4 * k + c], float(a[c] + sign * b[c])) << "plane " << k << " component " << c;
    };
    camera->setProjectionMatrixD(camera->instance, m.data(), 0);
    expectPlane(0, row(3), row(0), 1);  // left
    expectPlane(1, row(3), row(0), -1); // right
    expectPlane(2, row(3), row(1), -1); // top
    expectPlane(3, row(3), row(1), 1);  // bottom
    expectPlane(4, row(3), row(2), 1);  // near, clip depth -1..1
    expectPlane(5, row(3), row(2), -1); // far
    camera->setProjectionMatrixD(camera->instance, m.data(), 1);
    expectPlane(4, {0, 0, 0, 0}, row(2), 1); // near, clip depth 0..1
    // A perspective with zero-to-one depth: the near plane is row 2 itself, (0, 0, -1.5, -1.5).
    camera->setPerspective(camera->instance, float(M_PI / 2), 1, 1, 1, 3, 0, 1);
    const auto p = planes();
    EXPECT_NEAR(p[18], -1.5f, 1e-6f);
    EXPECT_NEAR(p[19], -1.5f, 1e-6f);
    // Setting a projection keeps the handedness the last projection setter stored.
    camera->setPerspective(camera->instance, float(M_PI / 2), 1, 1, 1, 3, 1, 0);
    camera->setProjectionMatrix(camera->instance, std::array<float, 16>{}.data(), 1);
    EXPECT_EQ(camera->projectionLeftHanded, 1u);
    EXPECT_EQ(camera->zeroToOne, 1u);
}

TEST_F(KrxRenderCameras, DerivedMatricesAndInverses)
{
    lookAt({3, -2, 7}, {1, 1, 0});
    camera->setPerspective(camera->instance, 1.1f, 800, 600, 0.5f, 50.0f, 0, 0);
    const Matrix v = matrix(KRX_CAMERA_VIEW), p = matrix(KRX_CAMERA_PROJECTION);
    expectNear(matrix(KRX_CAMERA_VIEW_PROJECTION), product(p, v), 1e-12);
    expectNear(product(matrix(KRX_CAMERA_INVERSE_VIEW), v), identity, 1e-12);
    expectNear(product(matrix(KRX_CAMERA_INVERSE_PROJECTION), p), identity, 1e-12);
    expectNear(product(matrix(KRX_CAMERA_INVERSE_VIEW_PROJECTION), product(p, v)), identity, 1e-12);
    // The eye is column 3 of the inverse view.
    const Matrix inverse = matrix(KRX_CAMERA_INVERSE_VIEW);
    EXPECT_NEAR(inverse[12], 3, 1e-12);
    EXPECT_NEAR(inverse[13], -2, 1e-12);
    EXPECT_NEAR(inverse[14], 7, 1e-12);
}

TEST_F(KrxRenderCameras, FloatSettersWidenAndFloatGettersRound)
{
    std::array<float, 16> in;
    for (int i = 0; i < 16; ++i)
        in[i] = 0.1f * float(i);
    camera->setViewMatrix(camera->instance, in.data());
    const Matrix widened = matrix(KRX_CAMERA_VIEW);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(widened[i], double(in[i]));
    Matrix d;
    for (int i = 0; i < 16; ++i)
        d[i] = 0.1 * i;
    camera->setViewMatrixD(camera->instance, d.data());
    EXPECT_EQ(matrix(KRX_CAMERA_VIEW), d);
    std::array<float, 16> out;
    camera->getMatrix(camera->instance, KRX_CAMERA_VIEW, out.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], float(d[i]));
}

TEST_F(KrxRenderCameras, CloneIsIndependent)
{
    lookAt({0, 0, 5}, {0, 0, 0});
    camera->setPerspective(camera->instance, 1.0f, 4, 3, 1, 10, 0, 1);
    KRXRenderCamera* clone = cameras->cloneCamera(camera);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->instance, clone);
    EXPECT_EQ(matrix(KRX_CAMERA_VIEW_PROJECTION, clone), matrix(KRX_CAMERA_VIEW_PROJECTION));
    EXPECT_EQ(clone->zeroToOne, 1u);
    const Matrix before = matrix(KRX_CAMERA_VIEW);
    const double eye[3] = {9, 9, 9}, center[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    clone->setLookAt(clone->instance, eye, center, up, 0);
    clone->setProjectionMatrixD(clone->instance, identity.data(), 0);
    EXPECT_EQ(matrix(KRX_CAMERA_VIEW), before);
    EXPECT_NE(matrix(KRX_CAMERA_VIEW, clone), before);
    EXPECT_EQ(camera->zeroToOne, 1u);
    cameras->destroyCamera(clone);
}

} // namespace
