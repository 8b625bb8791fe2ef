#include "cooker/svg/SvgStrip.h"

#include <algorithm>

namespace Zelk::Cooker::Detail::Svg {

namespace {

uint32_t stripEdgeKey(uint16_t a, uint16_t b)
{
    return a < b ? (uint32_t(a) << 16) | b : (uint32_t(b) << 16) | a;
}

struct StripEdge
{
    uint32_t key;
    uint32_t triangle;
    bool operator<(const StripEdge& other) const { return key < other.key; }
};

class StripMesh
{
public:
    StripMesh(const uint16_t* corners, uint32_t triangles)
        : m_corners(corners)
        , m_stamp(triangles, 0)
    {
        m_edges.reserve(size_t(triangles) * 3);
        for (uint32_t t = 0; t < triangles; ++t) {
            const uint16_t* c = corners + 3 * t;
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
                m_stamp[t] = Used; // draws nothing
                continue;
            }
            for (int k = 0; k < 3; ++k)
                m_edges.push_back({stripEdgeKey(c[k], c[(k + 1) % 3]), t});
        }
        std::stable_sort(m_edges.begin(), m_edges.end());
    }

    bool used(uint32_t t) const { return m_stamp[t] == Used; }

    // Walks the chain from triangle `t` entered with its corners rotated by `rotation`: one
    // more vertex per triangle sharing the last two vertices' edge. The triangles walked are
    // stamped `trial`; with `out`, the vertices and triangles are kept and the triangles
    // marked used. Returns the number of triangles.
    uint32_t chain(uint32_t t, int rotation, uint32_t trial, std::vector<uint16_t>* out)
    {
        const uint16_t* c = m_corners + 3 * t;
        uint16_t u = c[(rotation + 1) % 3], v = c[(rotation + 2) % 3];
        if (out)
            out->insert(out->end(), {c[rotation], u, v});
        mark(t, trial, out != nullptr);
        uint32_t count = 1;
        for (;;) {
            const int32_t next = takeNeighbour(u, v, trial, out != nullptr);
            if (next < 0)
                return count;
            u = v;
            v = uint16_t(next);
            if (out)
                out->push_back(v);
            ++count;
        }
    }

private:
    static constexpr uint32_t Used = 1;

    void mark(uint32_t t, uint32_t trial, bool keep) { m_stamp[t] = keep ? Used : trial; }

    // The third corner of an unused triangle on edge (u, v), or -1.
    int32_t takeNeighbour(uint16_t u, uint16_t v, uint32_t trial, bool keep)
    {
        const StripEdge probe{stripEdgeKey(u, v), 0};
        for (auto it = std::lower_bound(m_edges.begin(), m_edges.end(), probe); it != m_edges.end() && it->key == probe.key;
             ++it) {
            const uint32_t t = it->triangle;
            if (m_stamp[t] == Used || m_stamp[t] == trial)
                continue;
            mark(t, trial, keep);
            const uint16_t* c = m_corners + 3 * t;
            for (int k = 0; k < 3; ++k)
                if (c[k] != u && c[k] != v)
                    return c[k];
        }
        return -1;
    }

    const uint16_t* m_corners;
    std::vector<uint32_t> m_stamp; // Used, or the last trial that walked the triangle
    std::vector<StripEdge> m_edges;
};

} // namespace

bool buildTriangleStrip(const uint16_t* indices, size_t count, std::vector<uint16_t>& strip)
{
    strip.clear();
    if (count % 3 != 0)
        return false;
    const uint32_t triangles = uint32_t(count / 3);
    StripMesh mesh(indices, triangles);
    uint32_t trial = 2;
    std::vector<uint16_t> chain;
    for (uint32_t t = 0; t < triangles; ++t) {
        if (mesh.used(t))
            continue;
        // Of the three ways into the first triangle, keep the longest chain.
        int bestRotation = 0;
        uint32_t bestLength = 0;
        for (int rotation = 0; rotation < 3; ++rotation) {
            const uint32_t length = mesh.chain(t, rotation, trial++, nullptr);
            if (length > bestLength) {
                bestLength = length;
                bestRotation = rotation;
            }
        }
        chain.clear();
        mesh.chain(t, bestRotation, trial++, &chain);
        if (!strip.empty()) {
            // Repeated vertices join the chains with degenerate triangles; one more keeps the
            // next chain's first triangle at an even position, so its winding is kept. A chain
            // that starts where the strip ends needs no vertex of its own to reach it.
            if (chain.front() != strip.back()) {
                strip.push_back(strip.back());
                if (strip.size() % 2 == 0)
                    strip.push_back(strip.back());
                strip.push_back(chain.front());
            } else if (strip.size() % 2 == 1) {
                strip.push_back(strip.back());
            }
        }
        strip.insert(strip.end(), chain.begin(), chain.end());
    }
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
