/*
 * Chooses at compile time between two implementations of the same small vector types, Float4, Int4
 * and Double2, and defines MORVANE_NOINLINE as the compiler's no-inline attribute, empty where
 * neither spelling applies. The SSE2 branch wraps one register per value and maps each operator to
 * one or two intrinsics; the portable branch holds a plain array per value and loops over it
 * through the helpers in detail. Both branches declare the same members, so calling code compiles
 * unchanged either way. Conversions between the types are declared inside Float4 and defined after
 * Double2, once all three types are complete.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined (__GNUC__)
 // GCC and Clang both define __GNUC__ and accept this attribute spelling.
 #define MORVANE_NOINLINE __attribute__ ((noinline))
#elif defined (_MSC_VER)
 #define MORVANE_NOINLINE __declspec (noinline)
#else
 #define MORVANE_NOINLINE
#endif

#if (defined (__SSE2__) || defined (_M_X64)) && ! defined (MORVANE_SIMD_PORTABLE)
 // GCC and Clang define __SSE2__ when the target has SSE2; MSVC does not, so _M_X64, where SSE2 is
 // always present, covers its x64 builds.
 #define MORVANE_SIMD_SSE2 1
 #include <emmintrin.h>
#else
 // Any other target, or a build defining MORVANE_SIMD_PORTABLE, takes the array-based branch
 // below.
 #define MORVANE_SIMD_SSE2 0
#endif

// Four floats, four ints or two doubles side by side. Each operation performs, lane by lane, the
// IEEE operation of the scalar expression it stands for (no fused or reordered arithmetic, the
// current rounding mode), so code written with these types gives, bit for bit, what the same code
// gives written lane by lane with floats, ints and doubles. Comparisons give masks (all bits set
// where true), which select() uses to take one of two values bit for bit. SSE2 on x86-64; plain
// C++ elsewhere (MORVANE_SIMD_PORTABLE forces it, for testing).
namespace simd
{

#if MORVANE_SIMD_SSE2

// Declared ahead because Float4 returns them from conversion members defined further down.
struct Int4;
struct Double2;

// Four floats in one register; its comparisons produce the masks that select takes for both Float4
// and Int4 values.
struct Float4
{
    // Public, so the type stays an aggregate and every member can return a brace-built value.
    __m128 v;

    // Unaligned load and store: p needs four floats but no particular alignment.
    static Float4 load (const float* p) noexcept        { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept          { return { _mm_set1_ps (x) }; }
    // p[0] and p[1] in lanes 0 and 1, zeros above.
    static Float4 loadTwo (const float* p) noexcept     { return { _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))) }; }
    // _mm_setr_ps takes lanes in memory order, so a lands in lane 0.
    static Float4 lanes (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    void store (float* p) const noexcept                { _mm_storeu_ps (p, v); }

    // Lanes 0 and 1 as doubles, lanes 2 and 3 as doubles, and four floats from two doubles each.
    Double2 lowToDouble() const noexcept;
    Double2 highToDouble() const noexcept;
    static Float4 fromDoubles (Double2 low, Double2 high) noexcept;

    // Toward zero, e.g. 2.7 becomes 2 and -2.7 becomes -2, for values that fit an int.
    Int4 truncateToInt() const noexcept;

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    // Each lane is all ones where true and all zeros where false; a comparison with a NaN lane is
    // false, as in scalar code.
    friend Float4 operator<  (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    friend Float4 operator<= (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    friend Float4 operator>  (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    friend Float4 operator>= (Float4 a, Float4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    friend Float4 operator== (Float4 a, Float4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }

    friend Float4 operator& (Float4 a, Float4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    // The intrinsic complements its first operand, hence b before a.
    friend Float4 andNot (Float4 a, Float4 b) noexcept    { return { _mm_andnot_ps (b.v, a.v) }; }   // a & ~b
    friend Float4 operator^ (Float4 a, Float4 b) noexcept { return { _mm_xor_ps (a.v, b.v) }; }

    // Where mask: a, elsewhere b.
    friend Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        // Blends bit by bit, so the mask must have each lane all ones or all zeros, as comparisons
        // and asMask give; for such masks it matches the portable branch's lane-wise choice.
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    // A bit per lane of a mask, lane 0 in bit 0.
    int maskBits() const noexcept                       { return _mm_movemask_ps (v); }

    // a < b ? a : b and a > b ? a : b, lane by lane.
    friend Float4 minimum (Float4 a, Float4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    // Where either lane is NaN or both are zero the intrinsics return b, as the ternaries do:
    // minimum (-0.0f, 0.0f) gives 0.0f.
    friend Float4 maximum (Float4 a, Float4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

    // (a0, b0, a1, b1), (a0, a1, b0, b1) and (a2, a3, b2, b3).
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept     { return { _mm_movelh_ps (a.v, b.v) }; }
    // _mm_movehl_ps puts its second operand's high half first, hence b before a.
    static Float4 highHalves (Float4 a, Float4 b) noexcept    { return { _mm_movehl_ps (b.v, a.v) }; }

    // (a0, a0, b0, b0) and (a1, a1, b1, b1).
    static Float4 pairLane0 (Float4 a, Float4 b) noexcept { return { _mm_movelh_ps (_mm_unpacklo_ps (a.v, a.v), _mm_unpacklo_ps (b.v, b.v)) }; }
    // Doubling lanes 0 and 1 of each input gives (a0, a0, a1, a1) and (b0, b0, b1, b1); joining
    // their high halves gives (a1, a1, b1, b1).
    static Float4 pairLane1 (Float4 a, Float4 b) noexcept { return { _mm_movehl_ps (_mm_unpacklo_ps (b.v, b.v), _mm_unpacklo_ps (a.v, a.v)) }; }

    // Rows to columns: afterwards r[i] holds lane i of each of the four.
    static void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
    {
        // The macro rewrites the four registers in place.
        _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
    }
};

// Integer counterpart of Float4: arithmetic wraps, comparisons are signed, and select chooses by a
// Float4 mask.
struct Int4
{
    __m128i v;

    static Int4 load (const int* p) noexcept            { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)) }; }
    static Int4 broadcast (int x) noexcept              { return { _mm_set1_epi32 (x) }; }
    static Int4 lanes (int a, int b, int c, int d) noexcept { return { _mm_setr_epi32 (a, b, c, d) }; }
    void store (int* p) const noexcept                  { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }

    // Converts values, e.g. 3 becomes 3.0f; ints beyond 2^24 in magnitude round to a nearby float.
    Float4 toFloat() const noexcept                     { return { _mm_cvtepi32_ps (v) }; }
    // Reinterprets bits without conversion: a lane of -1 becomes an all-ones mask and 0 an
    // all-zeros one.
    Float4 asMask() const noexcept                      { return { _mm_castsi128_ps (v) }; }

    friend Int4 operator+ (Int4 a, Int4 b) noexcept     { return { _mm_add_epi32 (a.v, b.v) }; }
    friend Int4 operator- (Int4 a, Int4 b) noexcept     { return { _mm_sub_epi32 (a.v, b.v) }; }
    // Shifted right by a number of bits, zeros coming in.
    Int4 shiftedRight (int bits) const noexcept         { return { _mm_srli_epi32 (v, bits) }; }

    friend Int4 operator& (Int4 a, Int4 b) noexcept     { return { _mm_and_si128 (a.v, b.v) }; }
    friend Int4 operator| (Int4 a, Int4 b) noexcept     { return { _mm_or_si128 (a.v, b.v) }; }
    friend Int4 operator== (Int4 a, Int4 b) noexcept    { return { _mm_cmpeq_epi32 (a.v, b.v) }; }
    // Signed comparisons giving Int4 masks (-1 where true); asMask turns them into the Float4
    // masks select takes.
    friend Int4 operator< (Int4 a, Int4 b) noexcept     { return { _mm_cmplt_epi32 (a.v, b.v) }; }
    friend Int4 operator> (Int4 a, Int4 b) noexcept     { return { _mm_cmpgt_epi32 (a.v, b.v) }; }

    // The Float4 mask lets a float comparison choose between int lanes with no cast at the call.
    friend Int4 select (Float4 mask, Int4 a, Int4 b) noexcept
    {
        const __m128i m = _mm_castps_si128 (mask.v);
        return { _mm_or_si128 (_mm_and_si128 (m, a.v), _mm_andnot_si128 (m, b.v)) };
    }
};

// Two doubles with Float4's arithmetic, comparisons and select, plus sign and bit-pattern helpers
// but no shuffles.
struct Double2
{
    __m128d v;

    static Double2 broadcast (double x) noexcept        { return { _mm_set1_pd (x) }; }
    static Double2 lanes (double a, double b) noexcept  { return { _mm_setr_pd (a, b) }; }
    void store (double* p) const noexcept               { _mm_storeu_pd (p, v); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    friend Double2 operator<  (Double2 a, Double2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend Double2 operator<= (Double2 a, Double2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    friend Double2 operator>  (Double2 a, Double2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend Double2 operator>= (Double2 a, Double2 b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend Double2 operator== (Double2 a, Double2 b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
    friend Double2 operator&  (Double2 a, Double2 b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
    friend Double2 operator|  (Double2 a, Double2 b) noexcept { return { _mm_or_pd (a.v, b.v) }; }

    friend Double2 select (Double2 mask, Double2 a, Double2 b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)) };
    }

    // -0.0 has only the sign bit set, so clearing it gives the magnitude: abs of -0.0 is 0.0, and
    // a NaN loses its sign.
    Double2 abs() const noexcept                        { return { _mm_andnot_pd (_mm_set1_pd (-0.0), v) }; }
    // Keeps only the sign: -3.5 gives -0.0, 2.0 gives 0.0.
    Double2 signBit() const noexcept                    { return { _mm_and_pd (_mm_set1_pd (-0.0), v) }; }

    // The low 32 bits of the bit patterns of a's two lanes, then of b's.
    static Int4 lowWords (Double2 a, Double2 b) noexcept
    {
        // Seen as floats, lanes 0 and 2 of each pair of doubles are their low words on
        // little-endian x86, so the shuffle picks (a0, a1, b0, b1) low words.
        return { _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (a.v), _mm_castpd_ps (b.v), _MM_SHUFFLE (2, 0, 2, 0))) };
    }

    // a < b ? a : b, lane by lane.
    friend Double2 minimum (Double2 a, Double2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }

    // The low 32 bits of each lane's bit pattern, as ints.
    int lowBits0() const noexcept                       { return _mm_cvtsi128_si32 (_mm_castpd_si128 (v)); }
    // Lane 1 is copied into the low half first, then its low 32 bits read.
    int lowBits1() const noexcept                       { return _mm_cvtsi128_si32 (_mm_castpd_si128 (_mm_unpackhi_pd (v, v))); }

    // Sign bit of each lane, lane 0 in bit 0; for a mask, a bit is set where it is true.
    int maskBits() const noexcept                       { return _mm_movemask_pd (v); }
};

// Float to double is exact.
inline Double2 Float4::lowToDouble() const noexcept     { return { _mm_cvtps_pd (v) }; }
// The high pair moves down to lanes 0 and 1 before converting.
inline Double2 Float4::highToDouble() const noexcept    { return { _mm_cvtps_pd (_mm_movehl_ps (v, v)) }; }
inline Float4 Float4::fromDoubles (Double2 low, Double2 high) noexcept
{
    // Each conversion fills lanes 0 and 1 and zeros the rest; movelh then joins the two low
    // halves. Each double rounds to float in the current rounding mode.
    return { _mm_movelh_ps (_mm_cvtpd_ps (low.v), _mm_cvtpd_ps (high.v)) };
}
inline Int4 Float4::truncateToInt() const noexcept      { return { _mm_cvttps_epi32 (v) }; }

#else

// The same operations, one lane after another.
namespace detail
{
// Builds a mask lane: every byte 0xff for true, 0 for false, whatever T is. For float and double
// that pattern is a NaN, so a mask lane must not be read as a number.
template <typename T>
inline T allBits (bool set) noexcept
{
    T t;
    std::memset (&t, set ? 0xff : 0, sizeof t);
    return t;
}

template <typename T>
inline bool isSet (T mask) noexcept
{
    unsigned char c;
    std::memcpy (&c, &mask, 1);
    return c != 0;
}

// The unsigned integer of a lane's width, for its bit pattern.
template <typename T>
using BitsOf = std::conditional_t<sizeof (T) == 8, std::uint64_t, std::uint32_t>;

// Lane-wise helpers for the vector types below, each a struct holding an array `lane`.
template <typename V, typename Op>
inline V map (V a, V b, Op op) noexcept
{
    // std::size gives 4 lanes for Float4 and Int4 and 2 for Double2, so one helper serves all
    // three.
    V r;
    for (size_t i = 0; i < std::size (r.lane); ++i)
        r.lane[i] = op (a.lane[i], b.lane[i]);
    return r;
}

template <typename Mask, typename V, typename Op>
inline Mask compare (V a, V b, Op op) noexcept
{
    // Mask is named at the call (Float4, Int4 or Double2) since it cannot be deduced from the
    // arguments.
    Mask r;
    for (size_t i = 0; i < std::size (r.lane); ++i)
        r.lane[i] = allBits<std::remove_reference_t<decltype (r.lane[0])>> (op (a.lane[i], b.lane[i]));
    return r;
}

template <typename V, typename Op>
inline V bitwise (V a, V b, Op op) noexcept
{
    using Bits = BitsOf<std::remove_reference_t<decltype (a.lane[0])>>;
    // Lanes go through memcpy into unsigned integers of their width and back, the defined way to
    // work on a float's bits; e.g. and-ing with a mask keeps a lane where the mask is all ones and
    // gives +0.0 where it is zero.
    V r;
    for (size_t i = 0; i < std::size (r.lane); ++i)
    {
        Bits x, y;
        std::memcpy (&x, &a.lane[i], sizeof x);
        std::memcpy (&y, &b.lane[i], sizeof y);
        x = op (x, y);
        std::memcpy (&r.lane[i], &x, sizeof x);
    }
    return r;
}

template <typename V, typename Mask>
inline V select (Mask mask, V a, V b) noexcept
{
    // Mask and value types may differ while their lane counts agree, as when a Float4 mask picks
    // Int4 lanes.
    V r;
    for (size_t i = 0; i < std::size (r.lane); ++i)
        r.lane[i] = isSet (mask.lane[i]) ? a.lane[i] : b.lane[i];
    return r;
}

template <typename Mask>
inline int maskBits (Mask m) noexcept
{
    // e.g. masks true in lanes 0 and 2 give 0b0101, which is 5.
    int bits = 0;
    for (size_t i = 0; i < std::size (m.lane); ++i)
        bits |= isSet (m.lane[i]) ? 1 << i : 0;
    return bits;
}
} // namespace detail

struct Int4;
struct Double2;

// Same members as the SSE2 Float4 over a plain array, so the branches stay interchangeable.
struct Float4
{
    float lane[4];

    // memcpy moves 16 bytes, so p needs four floats, as in the SSE2 branch.
    static Float4 load (const float* p) noexcept        { Float4 r; std::memcpy (r.lane, p, sizeof r.lane); return r; }
    static Float4 broadcast (float x) noexcept          { return { { x, x, x, x } }; }
    static Float4 lanes (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    // Lanes 2 and 3 are zero, as _mm_loadl_epi64 leaves them.
    static Float4 loadTwo (const float* p) noexcept     { return { { p[0], p[1], 0.0f, 0.0f } }; }
    void store (float* p) const noexcept                { std::memcpy (p, lane, sizeof lane); }

    Double2 lowToDouble() const noexcept;
    Double2 highToDouble() const noexcept;
    static Float4 fromDoubles (Double2 low, Double2 high) noexcept;
    Int4 truncateToInt() const noexcept;

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x + y; }); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x - y; }); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x * y; }); }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x / y; }); }

    friend Float4 operator<  (Float4 a, Float4 b) noexcept { return detail::compare<Float4> (a, b, [] (float x, float y) { return x < y; }); }
    friend Float4 operator<= (Float4 a, Float4 b) noexcept { return detail::compare<Float4> (a, b, [] (float x, float y) { return x <= y; }); }
    friend Float4 operator>  (Float4 a, Float4 b) noexcept { return detail::compare<Float4> (a, b, [] (float x, float y) { return x > y; }); }
    friend Float4 operator>= (Float4 a, Float4 b) noexcept { return detail::compare<Float4> (a, b, [] (float x, float y) { return x >= y; }); }
    friend Float4 operator== (Float4 a, Float4 b) noexcept { return detail::compare<Float4> (a, b, [] (float x, float y) { return x == y; }); }

    // These act on the lanes' bit patterns, not their values.
    friend Float4 operator& (Float4 a, Float4 b) noexcept { return detail::bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x & y; }); }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return detail::bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x | y; }); }
    friend Float4 andNot (Float4 a, Float4 b) noexcept    { return detail::bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x & ~y; }); }
    friend Float4 operator^ (Float4 a, Float4 b) noexcept { return detail::bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x ^ y; }); }

    // The ternaries the SSE2 intrinsics follow, so NaN and signed-zero cases pick b in both
    // branches.
    friend Float4 minimum (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x < y ? x : y; }); }
    friend Float4 maximum (Float4 a, Float4 b) noexcept { return detail::map (a, b, [] (float x, float y) { return x > y ? x : y; }); }

    friend Float4 select (Float4 mask, Float4 a, Float4 b) noexcept { return detail::select (mask, a, b); }
    int maskBits() const noexcept                       { return detail::maskBits (*this); }

    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { { a.lane[0], b.lane[0], a.lane[1], b.lane[1] } }; }
    static Float4 lowHalves (Float4 a, Float4 b) noexcept     { return { { a.lane[0], a.lane[1], b.lane[0], b.lane[1] } }; }
    static Float4 highHalves (Float4 a, Float4 b) noexcept    { return { { a.lane[2], a.lane[3], b.lane[2], b.lane[3] } }; }
    static Float4 pairLane0 (Float4 a, Float4 b) noexcept     { return { { a.lane[0], a.lane[0], b.lane[0], b.lane[0] } }; }
    static Float4 pairLane1 (Float4 a, Float4 b) noexcept     { return { { a.lane[1], a.lane[1], b.lane[1], b.lane[1] } }; }

    static void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
    {
        // Goes through a scratch matrix because rows are read while being overwritten: m[j][i]
        // takes lane j of row i, then row i becomes m[i]; e.g. r1 ends as (r0[1], r1[1], r2[1],
        // r3[1]).
        Float4* rows[4] = { &r0, &r1, &r2, &r3 };
        float m[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[j][i] = rows[i]->lane[j];
        for (int i = 0; i < 4; ++i)
            std::memcpy (rows[i]->lane, m[i], sizeof m[i]);
    }
};

struct Int4
{
    int lane[4];

    static Int4 load (const int* p) noexcept            { Int4 r; std::memcpy (r.lane, p, sizeof r.lane); return r; }
    static Int4 broadcast (int x) noexcept              { return { { x, x, x, x } }; }
    static Int4 lanes (int a, int b, int c, int d) noexcept { return { { a, b, c, d } }; }
    void store (int* p) const noexcept                  { std::memcpy (p, lane, sizeof lane); }

    Float4 toFloat() const noexcept                     { return { { (float) lane[0], (float) lane[1], (float) lane[2], (float) lane[3] } }; }
    // Copies bits, not values, so -1 yields the all-ones mask select expects.
    Float4 asMask() const noexcept                      { Float4 r; std::memcpy (r.lane, lane, sizeof lane); return r; }

    // Wrapping arithmetic, as the vector units do.
    friend Int4 operator+ (Int4 a, Int4 b) noexcept  { return detail::map (a, b, [] (int x, int y) { return (int) ((std::uint32_t) x + (std::uint32_t) y); }); }
    // Through unsigned arithmetic, e.g. the lowest int minus 1 wraps to the highest.
    friend Int4 operator- (Int4 a, Int4 b) noexcept  { return detail::map (a, b, [] (int x, int y) { return (int) ((std::uint32_t) x - (std::uint32_t) y); }); }
    Int4 shiftedRight (int bits) const noexcept
    {
        // Logical shift through unsigned: -1 shifted right by 28 gives 15, as _mm_srli_epi32 does.
        return { { (int) ((std::uint32_t) lane[0] >> bits), (int) ((std::uint32_t) lane[1] >> bits),
                   (int) ((std::uint32_t) lane[2] >> bits), (int) ((std::uint32_t) lane[3] >> bits) } };
    }

    friend Int4 operator& (Int4 a, Int4 b) noexcept  { return detail::map (a, b, [] (int x, int y) { return x & y; }); }
    friend Int4 operator| (Int4 a, Int4 b) noexcept  { return detail::map (a, b, [] (int x, int y) { return x | y; }); }
    // Each lane -1 where true, 0 where false, as the SSE2 integer comparisons give.
    friend Int4 operator== (Int4 a, Int4 b) noexcept { return detail::compare<Int4> (a, b, [] (int x, int y) { return x == y; }); }
    friend Int4 operator< (Int4 a, Int4 b) noexcept  { return detail::compare<Int4> (a, b, [] (int x, int y) { return x < y; }); }
    friend Int4 operator> (Int4 a, Int4 b) noexcept  { return detail::compare<Int4> (a, b, [] (int x, int y) { return x > y; }); }

    // A Float4 mask picks int lanes, as in the SSE2 branch.
    friend Int4 select (Float4 mask, Int4 a, Int4 b) noexcept { return detail::select (mask, a, b); }
};

struct Double2
{
    double lane[2];

    static Double2 broadcast (double x) noexcept        { return { { x, x } }; }
    static Double2 lanes (double a, double b) noexcept  { return { { a, b } }; }
    void store (double* p) const noexcept               { std::memcpy (p, lane, sizeof lane); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return detail::map (a, b, [] (double x, double y) { return x + y; }); }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return detail::map (a, b, [] (double x, double y) { return x - y; }); }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return detail::map (a, b, [] (double x, double y) { return x * y; }); }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept { return detail::map (a, b, [] (double x, double y) { return x / y; }); }

    friend Double2 operator<  (Double2 a, Double2 b) noexcept { return detail::compare<Double2> (a, b, [] (double x, double y) { return x < y; }); }
    friend Double2 operator<= (Double2 a, Double2 b) noexcept { return detail::compare<Double2> (a, b, [] (double x, double y) { return x <= y; }); }
    friend Double2 operator>  (Double2 a, Double2 b) noexcept { return detail::compare<Double2> (a, b, [] (double x, double y) { return x > y; }); }
    friend Double2 operator>= (Double2 a, Double2 b) noexcept { return detail::compare<Double2> (a, b, [] (double x, double y) { return x >= y; }); }
    friend Double2 operator== (Double2 a, Double2 b) noexcept { return detail::compare<Double2> (a, b, [] (double x, double y) { return x == y; }); }
    friend Double2 operator&  (Double2 a, Double2 b) noexcept { return detail::bitwise (a, b, [] (std::uint64_t x, std::uint64_t y) { return x & y; }); }
    friend Double2 operator|  (Double2 a, Double2 b) noexcept { return detail::bitwise (a, b, [] (std::uint64_t x, std::uint64_t y) { return x | y; }); }

    friend Double2 select (Double2 mask, Double2 a, Double2 b) noexcept { return detail::select (mask, a, b); }

    Double2 abs() const noexcept
    {
        // Clears the sign bit through the pattern of -0.0, as the SSE2 version does.
        return detail::bitwise (*this, broadcast (-0.0), [] (std::uint64_t x, std::uint64_t s) { return x & ~s; });
    }

    Double2 signBit() const noexcept
    {
        return detail::bitwise (*this, broadcast (-0.0), [] (std::uint64_t x, std::uint64_t s) { return x & s; });
    }

    static Int4 lowWords (Double2 a, Double2 b) noexcept
    {
        // Keeps the low 32 bits of each double's pattern, in the lane order the SSE2 shuffle
        // gives.
        return { { lowBits (a.lane[0]), lowBits (a.lane[1]), lowBits (b.lane[0]), lowBits (b.lane[1]) } };
    }

    friend Double2 minimum (Double2 a, Double2 b) noexcept { return detail::map (a, b, [] (double x, double y) { return x < y ? x : y; }); }

    int lowBits0() const noexcept                       { return lowBits (lane[0]); }
    int lowBits1() const noexcept                       { return lowBits (lane[1]); }

    static int lowBits (double x) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        // The cast to uint32 keeps the low half of the pattern; read as an int it may be negative.
        return (int) (std::uint32_t) bits;
    }

    // One bit per lane from its first byte; for full masks this matches the sign bits
    // _mm_movemask_pd reads.
    int maskBits() const noexcept                       { return detail::maskBits (*this); }
};

inline Double2 Float4::lowToDouble() const noexcept     { return { { (double) lane[0], (double) lane[1] } }; }
inline Double2 Float4::highToDouble() const noexcept    { return { { (double) lane[2], (double) lane[3] } }; }
inline Float4 Float4::fromDoubles (Double2 low, Double2 high) noexcept
{
    // Each double rounds to float in the current rounding mode, as _mm_cvtpd_ps does.
    return { { (float) low.lane[0], (float) low.lane[1], (float) high.lane[0], (float) high.lane[1] } };
}
inline Int4 Float4::truncateToInt() const noexcept
{
    // Toward zero, like _mm_cvttps_epi32, for values that fit an int.
    return { { (int) lane[0], (int) lane[1], (int) lane[2], (int) lane[3] } };
}

#endif

} // namespace simd
