/*
 * Turns polygon contours into triangle indices through GLU, whose functions are looked up in the
 * library at run time. A polygon takes beginContour and addVertex for each contour and then one
 * endPolygon. GLU answers through the static callbacks, which find the object by the process-wide
 * pointer and collect what it reports in m_primitives; endPolygon flattens that into separate
 * triangles. If GLU cannot be used, m_tess stays null, and the methods test it or m_polygonOpen
 * before they call GLU.
 */
#include "cooker/svg/SvgTesselator.h"

#include "cooker/svg/SvgJob.h"
#include "core/libraries/SystemLibrary.h"

#include <GL/glu.h>

#include <string>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// The tessellator GLU's callbacks report to.
SvgTesselator* s_liveSvgTesselator = nullptr;

constexpr const char* gluLibraryName = "libGLU.so.1";

// GLU's tessellator, opened when the first SVG fill is tessellated: only cooks of SVG resources
// need it, so the program does not load GLU and its GL dispatch libraries at start-up.
struct GluTessellator
{
    // decltype takes only the type from the GLU header and does not use the function, so these
    // members create no link-time need for the library.
    decltype(&gluNewTess) newTess = nullptr;
    decltype(&gluDeleteTess) deleteTess = nullptr;
    decltype(&gluTessCallback) callback = nullptr;
    decltype(&gluTessProperty) property = nullptr;
    decltype(&gluTessBeginPolygon) beginPolygon = nullptr;
    decltype(&gluTessBeginContour) beginContour = nullptr;
    decltype(&gluTessVertex) vertex = nullptr;
    decltype(&gluTessEndContour) endContour = nullptr;
    decltype(&gluTessEndPolygon) endPolygon = nullptr;
    decltype(&gluErrorString) errorString = nullptr;
};

// Opened once per process and never closed: the function pointers live as long.
const Core::SystemLibraryTable<GluTessellator>& gluLibrary()
{
    static const auto* const table = Core::loadSystemLibraryTable<GluTessellator>(
        gluLibraryName, [](const Core::SystemLibraryResolver& resolve, GluTessellator& glu) {
            resolve(glu.newTess, "gluNewTess");
            resolve(glu.deleteTess, "gluDeleteTess");
            resolve(glu.callback, "gluTessCallback");
            resolve(glu.property, "gluTessProperty");
            resolve(glu.beginPolygon, "gluTessBeginPolygon");
            resolve(glu.beginContour, "gluTessBeginContour");
            resolve(glu.vertex, "gluTessVertex");
            resolve(glu.endContour, "gluTessEndContour");
            resolve(glu.endPolygon, "gluTessEndPolygon");
            resolve(glu.errorString, "gluErrorString");
        });
    return *table;
}

// Only after the constructor found the library usable.
const GluTessellator& gluTessellator()
{
    // Callers reach this through a non-null m_tess, an open polygon or a GLU callback, and each of
    // these implies that usable() gave a table.
    return gluLibrary().api;
}

} // namespace

SvgTesselator::SvgTesselator(SvgJob& job)
    : m_job(job)
{
    if (s_liveSvgTesselator)
        m_job.error("Multiple instances of 'SvgTesselator'");
    s_liveSvgTesselator = this;
    QString reason;
    const GluTessellator* usable = gluLibrary().usable(reason);
    if (!usable) {
        m_job.error(std::string("Tessellation Error: the polygon tessellator of ") + gluLibraryName +
                    " is not available (" + reason.toStdString() + ")");
        return;
    }
    const GluTessellator& glu = *usable;
    m_tess = glu.newTess();
    if (!m_tess)
        return;
    // No edge flag callback is registered, which leaves GLU free to report fans and strips besides
    // separate triangles; appendTriangles handles all three.
    glu.callback(m_tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&SvgTesselator::onVertex));
    glu.callback(m_tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&SvgTesselator::onBegin));
    glu.callback(m_tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&SvgTesselator::onEnd));
    glu.callback(m_tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(&SvgTesselator::onError));
    // GLU needs this callback to make a vertex where edges cross; without it such a polygon ends
    // in an error.
    glu.callback(m_tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(&SvgTesselator::onCombine));
}

SvgTesselator::~SvgTesselator()
{
    if (m_tess)
        gluTessellator().deleteTess(m_tess);
    // Only the object the callbacks report to clears the pointer, so destroying another one leaves
    // the live one connected.
    if (s_liveSvgTesselator == this)
        s_liveSvgTesselator = nullptr;
}

void SvgTesselator::setWindingRule(int rule)
{
    if (m_tess)
        gluTessellator().property(m_tess, GLU_TESS_WINDING_RULE, rule == 1 ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
}

void SvgTesselator::beginContour()
{
    if (!m_tess)
        return;
    // GLU has no call for "next contour": the open one is closed and a new one begun inside the
    // same polygon.
    if (m_polygonOpen) {
        gluTessellator().endContour(m_tess);
        gluTessellator().beginContour(m_tess);
        return;
    }
    // The last polygon's results are dropped here and not in endPolygon, so vertices() stays
    // readable until the next polygon starts.
    m_primitives.clear();
    m_vertices.clear();
    gluTessellator().beginPolygon(m_tess, nullptr);
    m_polygonOpen = true;
    gluTessellator().beginContour(m_tess);
}

SvgTesselator::Vertex& SvgTesselator::appendVertex(double x, double y, double z)
{
    // A list never moves its elements, so the addresses of xyz and index given to GLU stay valid
    // while more vertices arrive. A vector would break this when it grows.
    Vertex& vertex = m_vertices.emplace_back();
    vertex.xyz[0] = x;
    vertex.xyz[1] = y;
    vertex.xyz[2] = z;
    vertex.index = uint16_t(m_vertices.size() - 1);
    return vertex;
}

void SvgTesselator::addVertex(SvgVector2 point)
{
    Vertex& vertex = appendVertex(point.x, point.y, 0.0);
    // GLU hands the last argument back to onVertex, which is how a reported corner finds its
    // index.
    if (m_tess && m_polygonOpen)
        gluTessellator().vertex(m_tess, vertex.xyz, &vertex.index);
}

void SvgTesselator::endPolygon(std::vector<uint16_t>& triangles)
{
    if (m_polygonOpen) {
        // GLU may deliver its primitives as late as gluTessEndPolygon, so m_primitives is read
        // only after both calls.
        gluTessellator().endContour(m_tess);
        gluTessellator().endPolygon(m_tess);
        m_polygonOpen = false;
    }
    appendTriangles(m_primitives, triangles);
}

void SvgTesselator::appendTriangles(const std::vector<Primitive>& primitives, std::vector<uint16_t>& triangles)
{
    for (const Primitive& primitive : primitives) {
        const std::vector<uint16_t>& ix = primitive.indices;
        if (ix.size() < 3)
            continue;
        switch (primitive.kind) {
        case 0: // fan around the first index
            // Indices 4 5 6 7 give (4, 5, 6) and (4, 6, 7).
            for (size_t i = 2; i < ix.size(); ++i) {
                const uint16_t a = ix[0], b = ix[i - 1], c = ix[i];
                if (a == b || b == c || a == c)
                    continue;
                triangles.insert(triangles.end(), {a, b, c});
            }
            break;
        case 1: // strip: every second triangle swaps its first two corners
            // The swap keeps the winding equal along the strip: 4 5 6 7 gives (4, 5, 6) and then
            // (6, 5, 7).
            for (size_t n = 0; n + 2 < ix.size(); ++n) {
                if (n % 2 == 0)
                    triangles.insert(triangles.end(), {ix[n], ix[n + 1], ix[n + 2]});
                else
                    triangles.insert(triangles.end(), {ix[n + 1], ix[n], ix[n + 2]});
            }
            break;
        // Separate triangles already come as three indices each and are copied as they are.
        default:
            triangles.insert(triangles.end(), ix.begin(), ix.end());
            break;
        }
    }
}

void SvgTesselator::onBegin(unsigned type)
{
    SvgTesselator* self = s_liveSvgTesselator;
    if (!self)
        return;
    Primitive& primitive = self->m_primitives.emplace_back();
    switch (type) {
    case GL_TRIANGLES: primitive.kind = 2; break;
    case GL_TRIANGLE_STRIP: primitive.kind = 1; break;
    case GL_TRIANGLE_FAN: primitive.kind = 0; break;
    // The primitive stays in the list as a fan, so the vertices that follow do not end up in the
    // one before it.
    default:
        primitive.kind = 0;
        self->m_job.error("Tessellation Error: unknown triangle org.");
        break;
    }
}

void SvgTesselator::onVertex(void* data)
{
    SvgTesselator* self = s_liveSvgTesselator;
    if (!self || !data || self->m_primitives.empty())
        return;
    self->m_primitives.back().indices.push_back(*static_cast<const uint16_t*>(data));
}

// Nothing to close: the next onBegin starts a new primitive.
void SvgTesselator::onEnd()
{
}

void SvgTesselator::onError(unsigned code)
{
    SvgTesselator* self = s_liveSvgTesselator;
    if (!self)
        return;
    const GLubyte* text = gluTessellator().errorString(code);
    self->m_job.error(std::string("Tessellation Error: ") + (text ? reinterpret_cast<const char*>(text) : ""));
}

void SvgTesselator::onCombine(double coords[3], void* /*neighbours*/[4], float /*weights*/[4], void** result)
{
    SvgTesselator* self = s_liveSvgTesselator;
    if (!self) {
        *result = nullptr;
        return;
    }
    // GLU passes this pointer to onVertex like those from addVertex, so it must also point at an
    // index. The new vertex is numbered after those already stored.
    Vertex& vertex = self->appendVertex(coords[0], coords[1], coords[2]);
    *result = &vertex.index;
}

} // namespace Zelk::Cooker::Detail::Svg
