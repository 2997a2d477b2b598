// Source-over blending of premultiplied 32-bit pixels with the raster engine's arithmetic, one
// pixel at a time and, where the processor has SSE2, four at a time.
#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZOLN_PIXEL_BLEND_SSE2 1
#endif

namespace PixelBlend {

// x × a / 255 on each of the four bytes of x, rounded as the raster engine rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 redBlue = (x & 0xff00ff) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 alphaGreen = ((x >> 8) & 0xff00ff) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// A premultiplied source over a premultiplied destination.
inline quint32 over(quint32 source, quint32 destination)
{
    return source + byteMul(destination, 255 - (source >> 24));
}

#ifdef ZOLN_PIXEL_BLEND_SSE2

// byteMul on eight 16-bit channels.
inline __m128i byteMul16(__m128i x, __m128i a)
{
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// over() on two pixels spread to 16-bit channels.
inline __m128i over16(__m128i source, __m128i destination)
{
    // The alpha channel of each source pixel on all four of its channels.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF);
    return _mm_add_epi16(source, byteMul16(destination, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}

// Four pixels under `colour` (premultiplied, on all four lanes) at the four covers in `alpha`
// (0 … 255 in each 32-bit lane): over(byteMul(colour, alpha), pixel) on each.
inline __m128i coverFour(__m128i pixels, __m128i colour, __m128i alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_packs_epi32(alpha, alpha);      // a0 a1 a2 a3 …
    const __m128i doubled = _mm_unpacklo_epi16(pairs, pairs); // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i colour16 = _mm_unpacklo_epi8(colour, zero);
    const __m128i low = over16(byteMul16(colour16, _mm_unpacklo_epi32(doubled, doubled)),
                               _mm_unpacklo_epi8(pixels, zero));
    const __m128i high = over16(byteMul16(colour16, _mm_unpackhi_epi32(doubled, doubled)),
                                _mm_unpackhi_epi8(pixels, zero));
    return _mm_packus_epi16(low, high);
}

// Four pixels under one premultiplied colour (on all four lanes).
inline __m128i overFour(__m128i colour, __m128i pixels)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour16 = _mm_unpacklo_epi8(colour, zero);
    return _mm_packus_epi16(over16(colour16, _mm_unpacklo_epi8(pixels, zero)),
                            over16(colour16, _mm_unpackhi_epi8(pixels, zero)));
}

// Four pixels `step` apart, read into and written from the lanes of one register.
inline __m128i loadFour(const quint32 *pixel, qsizetype step)
{
    return _mm_setr_epi32(int(pixel[0]), int(pixel[step]), int(pixel[2 * step]),
                          int(pixel[3 * step]));
}

inline void storeFour(quint32 *pixel, qsizetype step, __m128i value)
{
    pixel[0] = quint32(_mm_cvtsi128_si32(value));
    pixel[step] = quint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(value, 0x55)));
    pixel[2 * step] = quint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(value, 0xAA)));
    pixel[3 * step] = quint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(value, 0xFF)));
}

#endif

} // namespace PixelBlend
