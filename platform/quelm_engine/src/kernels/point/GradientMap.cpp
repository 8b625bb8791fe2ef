#include "platform/quelm_engine/src/kernels/point/GradientMap.h"

#include "platform/quelm_engine/src/kernels/point/GradientLanes.h"
#include "platform/quelm_engine/src/kernels/point/GrayMap.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// Keys sorted, with each key's midpoint exponent and Hermite tangent prepared.
struct PreparedKey {
    float position;
    Texel value;
    float exponent; // 1 without a midpoint
    Texel tangent;
};

std::vector<PreparedKey> prepareKeys(const GradientSettings& settings)
{
    std::vector<GradientKey> keys = settings.keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const GradientKey& a, const GradientKey& b) { return a.position < b.position; });
    const std::size_t n = keys.size();
    std::vector<PreparedKey> prepared(n);
    for (std::size_t i = 0; i < n; ++i) {
        PreparedKey& p = prepared[i];
        p.position = keys[i].position;
        p.value = keys[i].value;
        const float m = keys[i].midpoint;
        p.exponent = m > 0.0f ? std::log(0.5f) / std::log(std::clamp(m, 1e-4f, 1.0f - 1e-4f)) : 1.0f;
        const Texel& before = keys[i == 0 ? 0 : i - 1].value;
        const Texel& after = keys[i + 1 == n ? i : i + 1].value;
        // Central difference halves the span of two segments; one-sided ends span one.
        const float scale = (i == 0 || i + 1 == n) ? settings.smoothness : 0.5f * settings.smoothness;
        for (uint32_t c = 0; c < 4; ++c)
            p.tangent[c] = scale * (after[c] - before[c]);
    }
    return prepared;
}

// The first `channels` lanes (4 or 1) into out.
inline void storeChannels(__m128 texel, float* out, uint32_t channels)
{
    if (channels == 4)
        _mm_storeu_ps(out, texel);
    else
        _mm_store_ss(out, texel);
}

// Up to this many keys, a coordinate's segment is found by counting the keys at or before it
// (no branch to mispredict per value) instead of by bisection.
constexpr std::size_t countedKeys = 16;

struct GradientEvaluator {
    std::vector<PreparedKey> keys;
    GradientInterpolation interpolation;
    bool repeat;
    // Positions sorted and without NaN: "t < position" is then false for the keys at or before
    // t and true for the rest, so their count is what upper_bound finds (all keys for a NaN t).
    bool countable = keys.size() <= countedKeys
                     && std::none_of(keys.begin(), keys.end(), [](const PreparedKey& k) { return std::isnan(k.position); });

    // The index of the first key after t (keys.size() when none is).
    std::size_t nextKey(float t) const
    {
        if (countable) {
            std::size_t next = 0;
            for (const PreparedKey& key : keys)
                next += t < key.position ? 0 : 1;
            return next;
        }
        return std::size_t(std::upper_bound(keys.begin(), keys.end(), t,
                                            [](float value, const PreparedKey& key) { return value < key.position; })
                           - keys.begin());
    }

    void operator()(const float* gray, float* out, uint32_t count, uint32_t channels) const
    {
        uint32_t i = 0;
        if (countable && !keys.empty()) {
            // Spans of four-value groups in three passes: segments and fractions, the powers
            // of the fractions that need one, the interpolation. The powers are listed without
            // branches and called in a loop of their own: branches on which lanes of a group
            // need a power would be mispredicted for most groups of random values.
            constexpr uint32_t span = 256;
            alignas(16) float u[span];
            alignas(16) int32_t next[span];
            uint32_t pending[span];
            while (count - i >= 4) {
                const uint32_t n = std::min(span, (count - i) & ~3u);
                uint32_t listed = 0;
                for (uint32_t j = 0; j < n; j += 4)
                    listed = segmentsFour(gray + i + j, u + j, next + j, j, pending, listed);
                for (uint32_t k = 0; k < listed; ++k) {
                    const uint32_t j = pending[k];
                    u[j] = std::pow(u[j], keys[std::size_t(next[j] - 1)].exponent);
                }
                for (uint32_t j = 0; j < n; j += 4)
                    interpolateFour(u + j, next + j, out + static_cast<std::size_t>(i + j) * channels, channels);
                i += n;
            }
        }
        for (; i < count; ++i)
            evaluate(gray[i], out + static_cast<std::size_t>(i) * channels, channels);
    }

    // The keys of four lanes from their counts: the segment's two keys (key 0 for lanes before
    // the first key or after the last) and the end key those lanes take.
    void laneKeys(const int32_t* next, const PreparedKey** first, const PreparedKey** second,
                  const PreparedKey** end) const
    {
        const int32_t n = static_cast<int32_t>(keys.size());
        for (int l = 0; l < 4; ++l) {
            const bool inside = next[l] > 0 && next[l] < n;
            first[l] = &keys[inside ? next[l] - 1 : 0];
            second[l] = &keys[inside ? next[l] : 0];
            end[l] = next[l] == 0 ? &keys.front() : &keys.back();
        }
    }

    // All ones in the lanes whose count puts them between two keys.
    __m128 insideLanes(__m128i counted) const
    {
        const __m128i n = _mm_set1_epi32(static_cast<int32_t>(keys.size()));
        return _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(counted, _mm_setzero_si128()), _mm_cmplt_epi32(counted, n)));
    }

    // evaluate on four values, operation for operation, in two steps around the powers:
    // coordinates, segment counts and fractions four a register (the fractions before their
    // powers); the lanes that need a power are added to `pending` as index + lane.
    uint32_t segmentsFour(const float* gray, float* u, int32_t* next, uint32_t index, uint32_t* pending,
                          uint32_t listed) const
    {
        const __m128 t = gradientCoordinateFour(_mm_loadu_ps(gray), repeat);
        // "t < position" false counts the key (a NaN t counts them all, as nextKey does).
        __m128i counted = _mm_setzero_si128();
        for (const PreparedKey& key : keys)
            counted = _mm_sub_epi32(counted, _mm_castps_si128(_mm_cmpnlt_ps(t, _mm_set1_ps(key.position))));
        _mm_store_si128(reinterpret_cast<__m128i*>(next), counted);
        const PreparedKey* first[4];
        const PreparedKey* second[4];
        const PreparedKey* end[4];
        laneKeys(next, first, second, end);
        const __m128 aPos = _mm_setr_ps(first[0]->position, first[1]->position, first[2]->position, first[3]->position);
        const __m128 bPos = _mm_setr_ps(second[0]->position, second[1]->position, second[2]->position, second[3]->position);
        _mm_store_ps(u, _mm_div_ps(_mm_sub_ps(t, aPos), _mm_sub_ps(bPos, aPos)));
        const __m128 insideMask = insideLanes(counted);
        const __m128 exponent = _mm_setr_ps(first[0]->exponent, first[1]->exponent, first[2]->exponent, first[3]->exponent);
        const int powered = _mm_movemask_ps(_mm_and_ps(insideMask, _mm_cmpneq_ps(exponent, _mm_set1_ps(1.0f))));
        for (uint32_t l = 0; l < 4; ++l) {
            pending[listed] = index + l;
            listed += (powered >> l) & 1;
        }
        return listed;
    }

    // The second step: the keys of each lane again from its count, the weights and the texels.
    void interpolateFour(const float* fractions, const int32_t* next, float* out, uint32_t channels) const
    {
        const PreparedKey* first[4];
        const PreparedKey* second[4];
        const PreparedKey* end[4];
        laneKeys(next, first, second, end);
        const __m128 insideMask = insideLanes(_mm_load_si128(reinterpret_cast<const __m128i*>(next)));
        const __m128 u = _mm_load_ps(fractions);
        // The interpolation's weights of the four lanes (linear and smooth use w[0]).
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 three = _mm_set1_ps(3.0f);
        __m128 w[4] = {u, u, u, u};
        if (interpolation == GradientInterpolation::Smooth) {
            w[0] = _mm_mul_ps(_mm_mul_ps(u, u), _mm_sub_ps(three, _mm_mul_ps(two, u)));
        } else if (interpolation == GradientInterpolation::Hermite) {
            const __m128 u2 = _mm_mul_ps(u, u);
            const __m128 u3 = _mm_mul_ps(u2, u);
            w[0] = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(two, u3), _mm_mul_ps(three, u2)), one);
            w[1] = _mm_add_ps(_mm_sub_ps(u3, _mm_mul_ps(two, u2)), u);
            w[2] = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-2.0f), u3), _mm_mul_ps(three, u2));
            w[3] = _mm_sub_ps(u3, u2);
        }
        // a + w (b - a), or the Hermite sum, for one channel's values (or texels' lanes).
        const auto interpolate = [&](__m128 a, __m128 b, __m128 at, __m128 bt, const __m128* weight) {
            switch (interpolation) {
            case GradientInterpolation::Linear:
            case GradientInterpolation::Smooth:
                return _mm_add_ps(a, _mm_mul_ps(weight[0], _mm_sub_ps(b, a)));
            case GradientInterpolation::Hermite:
                return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(weight[0], a), _mm_mul_ps(weight[1], at)),
                                             _mm_mul_ps(weight[2], b)),
                                  _mm_mul_ps(weight[3], bt));
            case GradientInterpolation::Constant:
                break;
            }
            return a;
        };
        const auto select = [](__m128 mask, __m128 inside, __m128 outside) {
            return _mm_or_ps(_mm_and_ps(mask, inside), _mm_andnot_ps(mask, outside));
        };
        if (channels == 1) {
            // Gray outputs take lane 0 of the keys: four values in one register.
            const auto lane0 = [](const PreparedKey* const* keys, bool tangent) {
                const auto at = [&](int l) { return tangent ? keys[l]->tangent[0] : keys[l]->value[0]; };
                return _mm_setr_ps(at(0), at(1), at(2), at(3));
            };
            const __m128 value = interpolate(lane0(first, false), lane0(second, false), lane0(first, true),
                                             lane0(second, true), w);
            _mm_storeu_ps(out, select(insideMask, value, lane0(end, false)));
            return;
        }
        alignas(16) float weights[4][4];
        for (int k = 0; k < 4; ++k)
            _mm_store_ps(weights[k], w[k]);
        alignas(16) int32_t insideLanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(insideLanes), _mm_castps_si128(insideMask));
        for (int l = 0; l < 4; ++l) {
            const __m128 laneWeights[4] = {_mm_set1_ps(weights[0][l]), _mm_set1_ps(weights[1][l]),
                                           _mm_set1_ps(weights[2][l]), _mm_set1_ps(weights[3][l])};
            const __m128 texel = interpolate(_mm_loadu_ps(first[l]->value.data()), _mm_loadu_ps(second[l]->value.data()),
                                             _mm_loadu_ps(first[l]->tangent.data()),
                                             _mm_loadu_ps(second[l]->tangent.data()), laneWeights);
            const __m128 keep = _mm_castsi128_ps(_mm_set1_epi32(insideLanes[l]));
            storeChannels(select(keep, texel, _mm_loadu_ps(end[l]->value.data())), out + static_cast<std::size_t>(l) * 4, 4);
        }
    }

    void evaluate(float v, float* out, uint32_t channels) const
    {
        if (keys.empty()) {
            std::fill(out, out + channels, 0.0f);
            return;
        }
        const float t = gradientCoordinate(v, repeat);
        // The last key at or before t; t before the first key takes the first key.
        const auto next = keys.begin() + std::ptrdiff_t(nextKey(t));
        if (next == keys.begin() || next == keys.end()) {
            const PreparedKey& end = next == keys.begin() ? keys.front() : keys.back();
            std::copy(end.value.begin(), end.value.begin() + channels, out);
            return;
        }
        const PreparedKey& a = *(next - 1);
        const PreparedKey& b = *next;
        float u = (t - a.position) / (b.position - a.position);
        if (a.exponent != 1.0f)
            u = std::pow(u, a.exponent);
        // The channels of a texel in the lanes of one register, each as the per-channel formula.
        const __m128 av = _mm_loadu_ps(a.value.data());
        const __m128 bv = _mm_loadu_ps(b.value.data());
        switch (interpolation) {
        case GradientInterpolation::Linear:
            storeChannels(_mm_add_ps(av, _mm_mul_ps(_mm_set1_ps(u), _mm_sub_ps(bv, av))), out, channels);
            break;
        case GradientInterpolation::Smooth: {
            const float w = u * u * (3.0f - 2.0f * u);
            storeChannels(_mm_add_ps(av, _mm_mul_ps(_mm_set1_ps(w), _mm_sub_ps(bv, av))), out, channels);
            break;
        }
        case GradientInterpolation::Hermite: {
            const float u2 = u * u;
            const float u3 = u2 * u;
            const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
            const float h10 = u3 - 2.0f * u2 + u;
            const float h01 = -2.0f * u3 + 3.0f * u2;
            const float h11 = u3 - u2;
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(h00), av),
                                                     _mm_mul_ps(_mm_set1_ps(h10), _mm_loadu_ps(a.tangent.data()))),
                                          _mm_mul_ps(_mm_set1_ps(h01), bv));
            storeChannels(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(h11), _mm_loadu_ps(b.tangent.data()))), out, channels);
            break;
        }
        case GradientInterpolation::Constant:
            std::copy(a.value.begin(), a.value.begin() + channels, out);
            break;
        }
    }
};

} // namespace

void renderGradientMap(const NodeImage& input, const GradientSettings& settings, NodeImage& output)
{
    const GradientEvaluator evaluator{prepareKeys(settings), settings.interpolation, settings.repeat};
    mapGray(input, output, evaluator);
}

} // namespace Vornik::QuelmCpu
