#include "mpeg/Synthesis.h"

#include <cmath>
#include <cstring>

#include "mpeg/CpuClones.h"
#include "mpeg/Lanes8.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

struct SynthesisTables {
  // 1 / (2 cos(pi (2n + 1) / (2N))) for N = 32, 16, 8, 4, 2 at offsets 0, 16, 24, 28, 30.
  float dctScale[32];
  // Window rows in the order the slot sums them: row r pairs with vector age r.
  alignas(32) float window[16][32];

  SynthesisTables() {
    int offset = 0;
    for (int n = 32; n >= 2; n /= 2) {
      for (int i = 0; i < n / 2; ++i) {
        dctScale[offset + i] = static_cast<float>(1.0 / (2.0 * std::cos(M_PI * (2 * i + 1) / (2.0 * n))));
      }
      offset += n / 2;
    }
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 32; ++j) {
        window[2 * i][j] = static_cast<float>(tables::kSynthWindowUnits[64 * i + j] / 65536.0);
        window[2 * i + 1][j] = static_cast<float>(tables::kSynthWindowUnits[64 * i + 32 + j] / 65536.0);
      }
    }
  }
};

const SynthesisTables kTables;

inline const SynthesisTables& synthesisTables() { return kTables; }

constexpr int scaleOffset(int n) { return n == 32 ? 0 : n == 16 ? 16 : n == 8 ? 24 : n == 4 ? 28 : 30; }

// X[m] = sum x[k] cos(pi m (2k + 1) / (2N)), by even/odd splitting.
template <int N, typename T>
[[gnu::always_inline]] inline void dct2(const T* x, T* X, const float* scale) {
  if constexpr (N == 1) {
    X[0] = x[0];
  } else {
    constexpr int H = N / 2;
    T a[H];
    T b[H];
    for (int n = 0; n < H; ++n) {
      a[n] = x[n] + x[N - 1 - n];
      b[n] = (x[n] - x[N - 1 - n]) * scale[scaleOffset(N) + n];
    }
    T A[H];
    T B[H];
    dct2<H, T>(a, A, scale);
    dct2<H, T>(b, B, scale);
    for (int m = 0; m < H - 1; ++m) {
      X[2 * m] = A[m];
      X[2 * m + 1] = B[m] + B[m + 1];
    }
    X[N - 2] = A[H - 1];
    X[N - 1] = B[H - 1];
  }
}

// The 512-tap window over the last 16 vectors; the hottest loop of all, so it
// also gets a build for CPUs with 256-bit vectors and FMA, chosen at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
REPETORA_CPU_CLONES
#endif
void windowSum(const float (*first)[32], const float (*second)[32], int head,
                                             const float (*window)[32], float* out) {
  alignas(32) float acc[32];
  for (int j = 0; j < 32; ++j) acc[j] = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const float* v0 = first[(head + 2 * i) & 15];
    const float* v1 = second[(head + 2 * i + 1) & 15];
    const float* w0 = window[2 * i];
    const float* w1 = window[2 * i + 1];
    for (int j = 0; j < 32; ++j) acc[j] += v0[j] * w0[j] + v1[j] * w1[j];
  }
  for (int j = 0; j < 32; ++j) out[j] = acc[j];
}

// V[0..63] = C16..C31, 0, -C31..-C17 | -C16..-C1, -C0..-C15, from the matrixed
// values of one slot (c[k * stride]).
[[gnu::always_inline]] inline void storeVector(const float* c, int stride, float* f, float* s) {
  for (int i = 0; i < 16; ++i) f[i] = c[(16 + i) * stride];
  f[16] = 0.0f;
  for (int i = 17; i < 32; ++i) f[i] = -c[(48 - i) * stride];
  for (int i = 0; i < 16; ++i) s[i] = -c[(16 - i) * stride];
  for (int i = 16; i < 32; ++i) s[i] = -c[(i - 16) * stride];
}

// Slots eight at a time through the matrixing, then each through the window.
// Also built for CPUs with 256-bit vectors; without fused multiply-adds, so
// every build matrixes exactly like slot().
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
REPETORA_CPU_CLONES
#endif
void synthesiseSlots(const float (*subbands)[32], int count, float (*first)[32], float (*second)[32], int& head,
                     float* out) {
  const SynthesisTables& t = synthesisTables();
  for (int t0 = 0; t0 < count; t0 += 8) {
    const int n = count - t0 < 8 ? count - t0 : 8;
    Lanes8 x[32];
    for (int b = 0; b < 4; ++b) {
      Lanes8 rows[8];
      for (int l = 0; l < 8; ++l) std::memcpy(&rows[l], subbands[t0 + (l < n ? l : 0)] + 8 * b, sizeof(Lanes8));
      transpose8(rows, x + 8 * b);
    }
    Lanes8 c[32];
    dct2<32, Lanes8>(x, c, t.dctScale);
    alignas(32) float cs[8][32];
    for (int b = 0; b < 4; ++b) {
      Lanes8 cols[8];
      transpose8(c + 8 * b, cols);
      for (int l = 0; l < 8; ++l) std::memcpy(cs[l] + 8 * b, &cols[l], sizeof(Lanes8));
    }
    for (int l = 0; l < n; ++l) {
      head = (head - 1) & 15;
      storeVector(cs[l], 1, first[head], second[head]);
      windowSum(first, second, head, t.window, out + 32 * (t0 + l));
    }
  }
}
#pragma GCC pop_options

}  // namespace

void Synthesis::reset() {
  std::memset(first_, 0, sizeof first_);
  std::memset(second_, 0, sizeof second_);
  head_ = 0;
}

void Synthesis::slot(const float* subbands, float* out) {
  const SynthesisTables& t = synthesisTables();
  float c[32];
  dct2<32, float>(subbands, c, t.dctScale);
  head_ = (head_ - 1) & 15;
  storeVector(c, 1, first_[head_], second_[head_]);
  windowSum(first_, second_, head_, t.window, out);
}

void Synthesis::slots(const float (*subbands)[32], int count, float* out) {
  synthesiseSlots(subbands, count, first_, second_, head_, out);
}

void ConvertToPcm16(const float* in, int count, std::int16_t* out, int stride, float low) {
  for (int i = 0; i < count; ++i) {
    float v = in[i];
    v = v < low ? low : v;
    v = v > 32767.0f ? 32767.0f : v;
    out[i * stride] = static_cast<std::int16_t>(static_cast<int>(v));
  }
}

void ConvertToPcm16Stereo(const float* left, const float* right, int count, std::int16_t* out, float low) {
  int i = 0;
#if defined(__SSE2__)
  // Clamped first, so the truncating conversion and the saturating pack
  // cannot change any value.
  const __m128 lo = _mm_set1_ps(low);
  const __m128 hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= count; i += 8) {
    const __m128i l0 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(left + i), lo), hi));
    const __m128i l1 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(left + i + 4), lo), hi));
    const __m128i r0 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(right + i), lo), hi));
    const __m128i r1 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(right + i + 4), lo), hi));
    const __m128i l = _mm_packs_epi32(l0, l1);
    const __m128i r = _mm_packs_epi32(r0, r1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
  }
#endif
  ConvertToPcm16(left + i, count - i, out + 2 * i, 2, low);
  ConvertToPcm16(right + i, count - i, out + 2 * i + 1, 2, low);
}

}  // namespace repetora::mpeg
