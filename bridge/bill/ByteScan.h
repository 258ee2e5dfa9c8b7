// Bill text looked at a block of bytes at a time: which bytes of a block equal a given byte, as a mask
// with one bit per byte; SSE2 where there is one, else eight bytes in a machine word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvo::bill::billscan {

#if defined(__SSE2__)

using Mask = std::uint32_t;
inline constexpr std::size_t kBlock = 16;
inline constexpr int kBitsPerByte = 1;

// The bytes p[0 .. kBlock - 1] that equal `c`.
inline Mask equal(const char* p, char c) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<Mask>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

using Mask = std::uint64_t;
inline constexpr std::size_t kBlock = 8;
inline constexpr int kBitsPerByte = 8;  // the high bit of each byte

inline Mask equal(const char* p, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word ^= kOnes * static_cast<unsigned char>(c);
    return ~(((word & kLows) + kLows) | word | kLows);
}

#else

using Mask = std::uint32_t;
inline constexpr std::size_t kBlock = 8;
inline constexpr int kBitsPerByte = 1;

inline Mask equal(const char* p, char c) {
    Mask mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) mask |= Mask{p[i] == c} << i;
    return mask;
}

#endif

// The place in the block of the first byte a non-empty mask holds.
inline std::size_t first(Mask mask) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / kBitsPerByte;
}

// The mask without its bytes before place `at` (at most kBlock).
inline Mask from(Mask mask, std::size_t at) {
    return at >= kBlock ? 0 : mask & (~Mask{0} << (at * kBitsPerByte));
}

// The first i >= pos where text[i] == c; `end` when there is none. Reads text[0 .. size - 1] only. For
// a byte that is near, where a library search costs more than the looking.
inline std::size_t findByte(const char* text, std::size_t size, std::size_t pos, char c, std::size_t end) {
    for (; pos < size && size - pos >= kBlock; pos += kBlock) {
        if (const Mask hits = equal(text + pos, c); hits != 0) return pos + first(hits);
    }
    for (; pos < size; ++pos) {
        if (text[pos] == c) return pos;
    }
    return end;
}

// The first i in [pos, limit) where text[i] == a and text[i + 1] == b; `end` when there is none. Reads
// text[0 .. size - 1] only.
inline std::size_t findPair(const char* text, std::size_t size, std::size_t pos, std::size_t limit, char a,
                            char b, std::size_t end) {
    if (size == 0) return end;
    if (limit > size - 1) limit = size - 1;  // a pair needs its second byte
    for (; pos < limit && size - pos > kBlock; pos += kBlock) {
        if (const Mask hits = equal(text + pos, a) & equal(text + pos + 1, b); hits != 0) {
            const std::size_t at = pos + first(hits);
            return at < limit ? at : end;
        }
    }
    for (; pos < limit; ++pos) {
        if (text[pos] == a && text[pos + 1] == b) return pos;
    }
    return end;
}

}  // namespace zelvo::bill::billscan
