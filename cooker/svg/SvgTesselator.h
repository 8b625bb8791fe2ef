#pragma once
// Triangulates polygon contours with GLU's tessellator, numbering every vertex.

#include "cooker/svg/SvgTypes.h"

#include <cstdint>
#include <list>
#include <vector>

struct GLUtesselator;

namespace Zelk::Cooker::Detail::Svg {

struct SvgJob;

// Triangulates the contours of one polygon with GLU's tessellator and numbers every vertex,
// those fed in and those GLU makes where edges cross, with a 16-bit index. GLU's callbacks
// carry no user data and reach the tessellator through one process-wide pointer, so one
// tessellator may be alive at a time (the SVG pipeline runs on the cooking thread).
class SvgTesselator
{
public:
    struct Vertex
    {
        double xyz[3] = {0.0, 0.0, 0.0}; // GLU keeps the address until the polygon ends
        uint16_t index = 0;
    };

    // What GLU reports: 0 triangle fan, 1 triangle strip, 2 separate triangles.
    struct Primitive
    {
        int kind = 0;
        std::vector<uint16_t> indices;
    };

    explicit SvgTesselator(SvgJob& job);
    ~SvgTesselator();
    SvgTesselator(const SvgTesselator&) = delete;
    SvgTesselator& operator=(const SvgTesselator&) = delete;

    // 1: non-zero; anything else: odd (even-odd).
    void setWindingRule(int rule);
    // The first call starts the polygon, every later one its next contour.
    void beginContour();
    void addVertex(SvgVector2 point);
    // Ends the polygon and appends its triangles, three indices each, to `triangles`.
    void endPolygon(std::vector<uint16_t>& triangles);

    // Every vertex of the polygon in index order (position modulo 65536 is the index).
    const std::list<Vertex>& vertices() const { return m_vertices; }

    // Fans and strips become separate triangles; a fan's triangles with two equal corners
    // are left out, primitives of fewer than three indices give nothing.
    static void appendTriangles(const std::vector<Primitive>& primitives, std::vector<uint16_t>& triangles);

private:
    static void onBegin(unsigned type);
    static void onVertex(void* data);
    static void onEnd();
    static void onError(unsigned code);
    static void onCombine(double coords[3], void* neighbours[4], float weights[4], void** result);

    Vertex& appendVertex(double x, double y, double z);

    SvgJob& m_job;
    bool m_polygonOpen = false;
    std::vector<Primitive> m_primitives;
    GLUtesselator* m_tess = nullptr;
    std::list<Vertex> m_vertices;
};

} // namespace Zelk::Cooker::Detail::Svg
