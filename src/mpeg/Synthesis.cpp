#include "mpeg/Synthesis.h"

#include <cmath>
#include <cstring>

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
template <int N>
[[gnu::always_inline]] inline void dct2(const float* x, float* X, const float* scale) {
  if constexpr (N == 1) {
    X[0] = x[0];
  } else {
    constexpr int H = N / 2;
    float a[H];
    float b[H];
    for (int n = 0; n < H; ++n) {
      a[n] = x[n] + x[N - 1 - n];
      b[n] = (x[n] - x[N - 1 - n]) * scale[scaleOffset(N) + n];
    }
    float A[H];
    float B[H];
    dct2<H>(a, A, scale);
    dct2<H>(b, B, scale);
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
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void windowSum(const float (*first)[32], const float (*second)[32], int head, const float (*window)[32],
               float* out) {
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

}  // namespace

void Synthesis::reset() {
  std::memset(first_, 0, sizeof first_);
  std::memset(second_, 0, sizeof second_);
  head_ = 0;
}

void Synthesis::slot(const float* subbands, float* out) {
  const SynthesisTables& t = synthesisTables();
  float c[32];
  dct2<32>(subbands, c, t.dctScale);

  head_ = (head_ - 1) & 15;
  // V[0..63] = C16..C31, 0, -C31..-C17 | -C16..-C1, -C0..-C15.
  float* f = first_[head_];
  float* s = second_[head_];
  for (int i = 0; i < 16; ++i) f[i] = c[16 + i];
  f[16] = 0.0f;
  for (int i = 17; i < 32; ++i) f[i] = -c[48 - i];
  for (int i = 0; i < 16; ++i) s[i] = -c[16 - i];
  for (int i = 16; i < 32; ++i) s[i] = -c[i - 16];

  windowSum(first_, second_, head_, t.window, out);
}

void ConvertToPcm16(const float* in, int count, std::int16_t* out, int stride, float low) {
  for (int i = 0; i < count; ++i) {
    float v = in[i];
    v = v < low ? low : v;
    v = v > 32767.0f ? 32767.0f : v;
    out[i * stride] = static_cast<std::int16_t>(static_cast<int>(v));
  }
}

}  // namespace repetora::mpeg
