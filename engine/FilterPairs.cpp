#include "engine/FilterPairs.h"
#include "engine/Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine
{
namespace
{
using simd::Double2;
using simd::Float4;
using Filter = vesklib::StateVariableFilter<float>;

// The filter's saturation is tanh in double precision rounded to float, and its coefficients are
// tan in double precision rounded to float. The functions below compute tanh and tan with
// polynomials in vector lanes, to about 2^-41 and 2^-48 of the value. The C library's functions are
// within a unit in the last place of a double, so both values lie in a narrow interval around the
// result; where every value of that interval rounds to the same float, that float is the one the
// C library's value gives too. Where it does not (fewer than one value in a thousand), the lane is
// computed again the C library's way.

// Half the width of the intervals, in units in the last place of a double: far wider than both
// errors together (the exponential form of tanh loses up to 2^-39 of its value near 1e-4, where
// e^2x - 1 cancels; that is 2^14 units).
constexpr int tanhMargin = 1 << 17;
constexpr int tanMargin = 1 << 13;

// tanh near each sixteenth a = j / 16, j = 0..160, as a polynomial in u = 16 (x - a), |u| <= 1/2:
// the Taylor coefficients tanh^(k) (a) / k! / 16^k, k = 0..7 (the remainder is below 2^-41 of the
// value). The derivatives are polynomials in tanh a, since tanh' = 1 - tanh^2.
struct alignas (64) TanhPiece
{
    double c[8];
};

const std::array<TanhPiece, 161> tanhPieces = []
{
    constexpr int degree = 8;
    long double derivative[degree][degree + 2] {};   // coefficients of powers of tanh
    derivative[0][1] = 1.0L;

    for (int k = 1; k < degree; ++k)
    {
        for (int i = 1; i < degree + 2; ++i)
        {
            const long double d = (long double) i * derivative[k - 1][i];
            derivative[k][i - 1] += d;
            if (i + 1 < degree + 2)
                derivative[k][i + 1] -= d;
        }
    }

    std::array<TanhPiece, 161> pieces {};

    for (size_t j = 0; j < pieces.size(); ++j)
    {
        const long double t = std::tanh ((long double) j / 16.0L);
        long double scale = 1.0L;

        for (int k = 0; k < degree; ++k)
        {
            if (k > 0)
                scale *= 16.0L * (long double) k;

            long double value = 0.0L;
            for (int i = degree + 1; i >= 0; --i)
                value = value * t + derivative[k][i];

            pieces[j].c[k] = (double) (value / scale);
        }
    }

    return pieces;
}();

// Every constant the lanes use, as vectors built at start-up: the compiler then takes them from
// memory as operands, where it would build each from a scalar with two instructions.
struct Constants
{
    Double2 zero, one, three, ten, smallest, sixteen, shifter, smallestNormalFloat, twoPi;
    Double2 tanP1, tanP2, tanP3, tanP4, tanQ1, tanQ2, tanQ3, tanQ4, tanQ5;
};

MORVANE_NOINLINE Constants makeConstants() noexcept
{
    const auto d = [] (double x) { return Double2::broadcast (x); };

    return { d (0.0), d (1.0), d (3.0), d (10.0), d (1.0e-4), d (16.0), d (6755399441055744.0),
             d ((double) std::numeric_limits<float>::min()), d (6.283185307179586),
             d (-8.0 / 57.0), d (7.0 / 1615.0), d (-4.0 / 101745.0), d (1.0 / 11904165.0),
             d (-9.0 / 19.0), d (28.0 / 969.0), d (-7.0 / 14535.0), d (1.0 / 440895.0), d (-1.0 / 654729075.0) };
}

const Constants k = makeConstants();

// tanh m for 0 <= m <= 10 (about 2^-41 of the value): the piece of the nearest sixteenth (adding
// 1.5 x 2^52 rounds to a whole number), at u = 16 m - j.
Double2 tanhUpToTen (Double2 m) noexcept
{
    const Double2 m16 = m * k.sixteen;
    const Double2 shifted = m16 + k.shifter;
    const Double2 u = m16 - (shifted - k.shifter);
    const auto& a = tanhPieces[(size_t) shifted.lowBits0()].c;
    const auto& b = tanhPieces[(size_t) shifted.lowBits1()].c;
    const auto c = [&] (int i) { return Double2::lanes (a[i], b[i]); };

    const Double2 u2 = u * u;
    const Double2 u4 = u2 * u2;
    return ((c (0) + c (1) * u) + (c (2) + c (3) * u) * u2) + ((c (4) + c (5) * u) + (c (6) + c (7) * u) * u2) * u4;
}

// tan x for 0 <= x <= 0.45 pi (about 2^-48 of the value): Lambert's continued fraction
// x / (1 - x^2 / (3 - x^2 / (5 - ...))), nine levels deep, as x P(x^2) / Q(x^2).
Double2 tanBelowQuarterTurn (Double2 x) noexcept
{
    const Double2 y = x * x;
    const Double2 y2 = y * y;
    const Double2 y4 = y2 * y2;
    const Double2 p = (k.one + y * k.tanP1) + (k.tanP2 + y * k.tanP3) * y2 + k.tanP4 * y4;
    const Double2 q = (k.one + y * k.tanQ1) + (k.tanQ2 + y * k.tanQ3) * y2 + (k.tanQ4 + y * k.tanQ5) * y4;
    return x * p / q;
}

// Floats of two lanes, in lanes 0 and 1 of the result.
Float4 toFloats (Double2 v) noexcept { return Float4::fromDoubles (v, v); }

// The lanes (bits 0 to 3: a's two, then b's two) whose value rounds to the same float wherever it
// lies within the margin, in units in the last place of a double. A double rounds to float by the
// 29 bits below a float's precision, half way at 2^28; the value must be a normal float's.
int roundAlike (Double2 a, Double2 b, int margin) noexcept
{
    using simd::Int4;
    const Int4 below = (Double2::lowWords (a, b) & Int4::broadcast (0x1fffffff)) - Int4::broadcast (0x10000000);
    return ((below > Int4::broadcast (margin)) | (below < Int4::broadcast (-margin))).asMask().maskBits();
}

// The lanes of four saturations that are not sure: below 1e-4 Filter::saturate's series, above 10
// its clipping (both lane by lane as it computes them), and the rest (NaN, a value near the middle
// between two floats) the C library's way.
MORVANE_NOINLINE Float4 saturateAgain (Float4 x, Float4 result, int sure) noexcept
{
    Double2 r[2];
    int settled = sure;

    for (int half = 0; half < 2; ++half)
    {
        const Double2 v = half == 0 ? x.lowToDouble() : x.highToDouble();
        const Double2 magnitude = v.abs();
        const Double2 small = magnitude < k.smallest;
        const Double2 large = magnitude > k.ten;
        const Double2 t = half == 0 ? result.lowToDouble() : result.highToDouble();
        r[half] = select (small, v - (v * v * v) / k.three, select (large, k.one | v.signBit(), t));
        settled |= (small | large).maskBits() << (2 * half);
    }

    const auto sureLane = [sure] (int i) { return (sure >> i & 1) != 0 ? -1 : 0; };
    Float4 out = select (simd::Int4::lanes (sureLane (0), sureLane (1), sureLane (2), sureLane (3)).asMask(), result,
                         Float4::fromDoubles (r[0], r[1]));

    if (settled != 15)
    {
        float in[4], values[4];
        x.store (in);
        out.store (values);

        for (int lane = 0; lane < 4; ++lane)
            if ((settled >> lane & 1) == 0)
                values[lane] = Filter::saturate (in[lane]);

        out = Float4::load (values);
    }

    return out;
}

// tanh of four floats rounded to float, lane by lane as Filter::saturate.
inline Float4 saturate (Float4 x) noexcept
{
    Double2 t[2];
    int inside = 0;

    for (int half = 0; half < 2; ++half)
    {
        const Double2 v = half == 0 ? x.lowToDouble() : x.highToDouble();
        const Double2 magnitude = v.abs();

        // Below 1e-4 Filter::saturate takes x - x^3 / 3, within 2^-56 of tanh there, so the same
        // margin holds; both give +0 for either zero, and a magnitude below the normal floats
        // itself (the piece at 0 returns it exactly). Large magnitudes and NaN read the table at
        // 10 and are settled again, like values near the middle between two floats.
        t[half] = tanhUpToTen (minimum (magnitude, k.ten));
        inside |= (magnitude <= k.ten).maskBits() << (2 * half);
        t[half] = t[half] | (v.signBit() & (magnitude > k.zero));
    }

    const int sure = inside & roundAlike (t[0], t[1], tanhMargin);
    const Float4 out = Float4::fromDoubles (t[0], t[1]);
    return sure == 15 ? out : saturateAgain (x, out, sure);
}

// The per-block values of one pair, as Filter::process derives them.
struct PairSettings
{
    float damping;
    double twoR, period;
    Double2 twoRs, maxCutoff, halfPeriod, scale;

    PairSettings (float dampingOfPair, double samplePeriod) noexcept
        : damping (dampingOfPair),
          twoR (2.0 * (double) damping),
          period ((double) (float) samplePeriod),
          twoRs (Double2::broadcast (twoR)),
          maxCutoff (Double2::broadcast (Filter::maxCutoffRatio / period)),
          halfPeriod (Double2::broadcast (period * 0.5)),
          scale (Double2::broadcast (2.0 / period))
    {
    }
};

// The coefficients of the lanes that are not sure, the C library's way.
MORVANE_NOINLINE void coefficientsAgain (const float* c, bool two, const PairSettings& s, int sure,
                                         Float4& g, Float4& h, Float4& gk) noexcept
{
    float gv[4], hv[4], kv[4];
    g.store (gv);
    h.store (hv);
    gk.store (kv);

    for (int lane = 0; lane < 2; ++lane)
    {
        if ((sure >> lane & 1) == 0)
        {
            const auto exact = Filter::coefficientsFor (c[two ? lane : 0], s.damping, s.twoR, s.period);
            gv[lane] = exact.g;
            hv[lane] = exact.h;
            kv[lane] = exact.gPlusTwoR;
        }
    }

    g = Float4::load (gv);
    h = Float4::load (hv);
    gk = Float4::load (kv);
}

// The coefficients of the cutoffs at c[0] and c[1] (c[0] twice when only one), in lanes 0 and 1.
inline void coefficientsOfTwo (const float* c, bool two, const PairSettings& s, Float4& g, Float4& h, Float4& gk) noexcept
{
    Double2 fc = Double2::lanes ((double) c[0], (double) c[two ? 1 : 0]);
    fc = select (fc < s.maxCutoff, fc, s.maxCutoff);
    fc = select (fc > k.zero, fc, k.zero);

    const Double2 gain = tanBelowQuarterTurn (k.twoPi * fc * s.halfPeriod) * s.scale * s.halfPeriod;
    const Double2 gainPlusTwoR = gain + s.twoRs;
    const Double2 normaliser = k.one / (gain * gain + s.twoRs * gain + k.one);

    g = toFloats (gain);
    h = toFloats (normaliser);
    gk = toFloats (gainPlusTwoR);

    const int normal = ((gain >= k.smallestNormalFloat) | (gain == k.zero)).maskBits();
    const int gainAndSum = roundAlike (gain, gainPlusTwoR, tanMargin);
    const int sure = normal & gainAndSum & (gainAndSum >> 2) & roundAlike (normaliser, normaliser, tanMargin);

    if (sure != 3)
        coefficientsAgain (c, two, s, sure, g, h, gk);
}

// One cutoff buffer's coefficients two samples at a time; a pair of cutoffs equal to the last ones
// keeps their coefficients, as Filter::process does.
struct CoefficientStream
{
    const float* cutoffHz;
    PairSettings settings;
    Float4 g {}, h {}, k {};
    float last[2] {};
    bool started = false;

    void next (int n, bool two) noexcept
    {
        const float* c = cutoffHz + n;
        const float second = two ? c[1] : c[0];

        if (started && c[0] == last[0] && second == last[1])
            return;

        coefficientsOfTwo (c, two, settings, g, h, k);
        last[0] = c[0];
        last[1] = second;
        started = true;
    }
};
} // namespace

void saturateFour (const float* in, float* out) noexcept
{
    saturate (Float4::load (in)).store (out);
}

void coefficientsForCutoffs (const float* cutoffHz, int numSamples, float damping, double twoR, double period,
                             float* g, float* h, float* gPlusTwoR) noexcept
{
    PairSettings s (damping, period);
    s.twoR = twoR;
    s.twoRs = Double2::broadcast (twoR);

    for (int n = 0; n < numSamples; n += 2)
    {
        const bool two = n + 1 < numSamples;
        Float4 gf, hf, kf;
        coefficientsOfTwo (cutoffHz + n, two, s, gf, hf, kf);
        float gv[4], hv[4], kv[4];
        gf.store (gv);
        hf.store (hv);
        kf.store (kv);

        for (int lane = 0; lane < (two ? 2 : 1); ++lane)
        {
            g[n + lane] = gv[lane];
            h[n + lane] = hv[lane];
            gPlusTwoR[n + lane] = kv[lane];
        }
    }
}

// Reads and writes the filters' fields, which only the filters and this runner touch.
struct FilterPairRunner
{
    static constexpr int chunk = 64;

    static bool canShare (const FilterPair& p) noexcept
    {
        return p.filters[0]->samplePeriod == p.filters[1]->samplePeriod && p.filters[0] != p.filters[1]
            && p.samples[0] != p.samples[1];
    }

    // The lanes of a mode (0 LP, 1 HP, 2 BP, 3 notch; anything else LP) for the pairs' modes.
    static Float4 modeMask (int modeA, int modeB, int mode) noexcept
    {
        const auto is = [mode] (int m) { return (m == mode) ? -1 : 0; };
        return simd::Int4::lanes (is (modeA), is (modeA), is (modeB), is (modeB)).asMask();
    }

    static void run (const FilterPair& a, const FilterPair& b, int numSamples) noexcept
    {
        CoefficientStream streams[2] = {
            { a.cutoffHz, { Filter::dampingFromResonance (a.resonance), a.filters[0]->samplePeriod } },
            { b.cutoffHz, { Filter::dampingFromResonance (b.resonance), b.filters[0]->samplePeriod } }
        };
        Filter* lanes[4] = { a.filters[0], a.filters[1], b.filters[0], b.filters[1] };
        float* io[4] = { a.samples[0], a.samples[1], b.samples[0], b.samples[1] };

        Float4 s1 = Float4::lanes (lanes[0]->state1, lanes[1]->state1, lanes[2]->state1, lanes[3]->state1);
        Float4 s2 = Float4::lanes (lanes[0]->state2, lanes[1]->state2, lanes[2]->state2, lanes[3]->state2);

        const Float4 isHighPass = modeMask (a.mode, b.mode, Filter::highPass);
        const Float4 isBandPass = modeMask (a.mode, b.mode, Filter::bandPass);
        const Float4 isNotch = modeMask (a.mode, b.mode, Filter::notch);
        const bool anyNotch = isNotch.maskBits() != 0;
        const Float4 drive = Float4::broadcast (Filter::saturationDrive);
        const Double2 half = Double2::broadcast (0.5);

        // Filter::tick and Filter::selectTap, lane by lane.
        const auto tick = [&] (Float4 x, Float4 g, Float4 h, Float4 k) noexcept
        {
            const Float4 hp = (x - k * s1 - s2) * h;
            const Float4 ghp = g * hp;
            const Float4 bp = saturate ((s1 + ghp) * drive);
            const Float4 gbp = g * bp;
            const Float4 lp = s2 + gbp;
            s1 = ghp + bp;
            s2 = gbp + lp;

            Float4 out = select (isHighPass, hp, select (isBandPass, bp, lp));

            if (anyNotch)
            {
                const Float4 notch = Float4::fromDoubles (half * hp.lowToDouble() + half * lp.lowToDouble(),
                                                          half * hp.highToDouble() + half * lp.highToDouble());
                out = select (isNotch, notch, out);
            }

            return out;
        };

        // The coefficients of four samples, lanes (A, A, B, B): both channels of a pair take the
        // same. They do not depend on the filters' states, so working them out for the next four
        // samples overlaps with the four ticks in hand, which wait on each other.
        struct Four
        {
            Float4 g[4], h[4], k[4];
        };

        const auto coefficientsAt = [&] (int n, int count, Four& c) noexcept
        {
            for (int i = 0; i < count; i += 2)
            {
                const bool two = i + 1 < count;

                for (auto& stream : streams)
                    stream.next (n + i, two);

                c.g[i] = Float4::pairLane0 (streams[0].g, streams[1].g);
                c.h[i] = Float4::pairLane0 (streams[0].h, streams[1].h);
                c.k[i] = Float4::pairLane0 (streams[0].k, streams[1].k);

                if (two)
                {
                    c.g[i + 1] = Float4::pairLane1 (streams[0].g, streams[1].g);
                    c.h[i + 1] = Float4::pairLane1 (streams[0].h, streams[1].h);
                    c.k[i + 1] = Float4::pairLane1 (streams[0].k, streams[1].k);
                }
            }
        };

        Four buffers[2];
        Four* now = buffers;
        coefficientsAt (0, std::min (4, numSamples), *now);
        int n = 0;

        // Four samples of the four channels at a time, turned into four samples of four lanes.
        // Rows are written lane 3 first, so that a lane standing in for a missing pair leaves the
        // pair's own result.
        for (; n + 4 <= numSamples; n += 4)
        {
            Four* next = now == buffers ? buffers + 1 : buffers;

            if (n + 4 < numSamples)
                coefficientsAt (n + 4, std::min (4, numSamples - n - 4), *next);

            Float4 x0 = Float4::load (io[0] + n), x1 = Float4::load (io[1] + n);
            Float4 x2 = Float4::load (io[2] + n), x3 = Float4::load (io[3] + n);
            Float4::transpose (x0, x1, x2, x3);

            Float4 y0 = tick (x0, now->g[0], now->h[0], now->k[0]);
            Float4 y1 = tick (x1, now->g[1], now->h[1], now->k[1]);
            Float4 y2 = tick (x2, now->g[2], now->h[2], now->k[2]);
            Float4 y3 = tick (x3, now->g[3], now->h[3], now->k[3]);
            Float4::transpose (y0, y1, y2, y3);

            y3.store (io[3] + n);
            y2.store (io[2] + n);
            y1.store (io[1] + n);
            y0.store (io[0] + n);

            if (n + 4 < numSamples)
                now = next;
        }

        const int last = numSamples - 1 - (n < numSamples ? n : n - 4);

        for (int i = 0; n < numSamples; ++n, ++i)
        {
            const Float4 x = Float4::lanes (io[0][n], io[1][n], io[2][n], io[3][n]);
            float y[4];
            tick (x, now->g[i], now->h[i], now->k[i]).store (y);

            for (int lane = 3; lane >= 0; --lane)
                io[lane][n] = y[lane];
        }

        // Whether every lane's states are finite: magnitudes at most the largest float (NaN fails).
        const Float4 signBit = Float4::broadcast (-0.0f), largest = Float4::broadcast (std::numeric_limits<float>::max());
        const bool allFinite = ((andNot (s1, signBit) <= largest) & (andNot (s2, signBit) <= largest)).maskBits() == 0xf;

        float first[4], second[4], gl[4], hl[4], kl[4];
        s1.store (first);
        s2.store (second);
        now->g[last].store (gl);
        now->h[last].store (hl);
        now->k[last].store (kl);

        for (int lane = 3; lane >= 0; --lane)
        {
            lanes[lane]->state1 = first[lane];
            lanes[lane]->state2 = second[lane];
            lanes[lane]->g = gl[lane];
            lanes[lane]->h = hl[lane];
            lanes[lane]->gPlusTwoR = kl[lane];
            lanes[lane]->damping = streams[lane / 2].settings.damping;
        }

        if (! allFinite)
            for (auto* filter : lanes)
                filter->clearNonFiniteState();
    }
};

void runFilterPairs (const FilterPair& first, const FilterPair* second, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const FilterPair* pairs[2] = { &first, second };
    bool shared = true;

    for (const auto* p : pairs)
        shared = shared && (p == nullptr || FilterPairRunner::canShare (*p));

    if (! shared)
    {
        for (const auto* p : pairs)
            if (p != nullptr)
                for (int c = 0; c < 2; ++c)
                    p->filters[c]->process (p->samples[c], p->cutoffHz, numSamples, p->resonance, p->mode);

        return;
    }

    // A pair alone runs with itself in the other two lanes; its own lanes write last.
    FilterPairRunner::run (first, second != nullptr ? *second : first, numSamples);
}

} // namespace engine
