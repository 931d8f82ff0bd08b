/*
 * Runs the last per-subband stages of Layer III synthesis: alias-reduction butterflies across
 * subband borders, then an inverse MDCT with windowing and overlap-add. Long, start and stop
 * blocks use a 36-point transform; short blocks use three 12-point transforms. All routines read
 * one set of tables that is built once, during static initialisation. Layer3ImdctSubband handles
 * one subband. Layer3ImdctLongGroup runs the same arithmetic for eight subbands in vector lanes
 * and also negates odd samples of odd subbands. The overlap buffers carry the windowed second half
 * of each transform into the next call for that subband, so calls for a subband must come in
 * granule order.
 */
#include "mpeg/Layer3Imdct.h"

#include <cmath>
#include <cstring>

#include "mpeg/CpuClones.h"
#include "mpeg/Lanes8.h"

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

// cs and ca form a rotation for each butterfly, since cs² + ca² = 1. window is indexed by block
// type. Entry 2 holds only its first 12 values; its other entries are zero because the object has
// static storage.
struct ImdctTables {
  float cs[8];
  float ca[8];
  float window[4][36];
  float cos9[9][9];        // cos(pi k m / 18) for the 9-point kernel, m = 2n + 1 folded
  float scale9[9];         // 1 / (2 cos(pi (2n + 1) / 36))
  float scale18[18];       // 1 / (2 cos(pi (2n + 1) / 72))
  float cos6[6][6];        // cos(pi (2n + 1)(2k + 1) / 24)
  float shortWindow[12];

  ImdctTables() {
    for (int i = 0; i < 8; ++i) {
      double c = tables::kAliasCi[i];
      double d = std::sqrt(1.0 + c * c);
      cs[i] = static_cast<float>(1.0 / d);
      ca[i] = static_cast<float>(c / d);
    }
    for (int i = 0; i < 36; ++i) {
      window[0][i] = static_cast<float>(std::sin(M_PI / 36 * (i + 0.5)));
    }
    // Start window: the rising half of the long sine, six ones, the falling half of the 12-point
    // short sine, then six zeros.
    for (int i = 0; i < 18; ++i) window[1][i] = window[0][i];
    for (int i = 18; i < 24; ++i) window[1][i] = 1.0f;
    for (int i = 24; i < 30; ++i) window[1][i] = static_cast<float>(std::sin(M_PI / 12 * (i - 18 + 0.5)));
    for (int i = 30; i < 36; ++i) window[1][i] = 0.0f;
    // Stop window is the start window mirrored: six zeros, the rising short half, six ones, then
    // the falling long half.
    for (int i = 0; i < 6; ++i) window[3][i] = 0.0f;
    for (int i = 6; i < 12; ++i) window[3][i] = static_cast<float>(std::sin(M_PI / 12 * (i - 6 + 0.5)));
    for (int i = 12; i < 18; ++i) window[3][i] = 1.0f;
    for (int i = 18; i < 36; ++i) window[3][i] = window[0][i];
    for (int i = 0; i < 12; ++i) {
      shortWindow[i] = static_cast<float>(std::sin(M_PI / 12 * (i + 0.5)));
      window[2][i] = shortWindow[i];
    }
    for (int n = 0; n < 9; ++n) {
      for (int k = 0; k < 9; ++k) cos9[n][k] = static_cast<float>(std::cos(M_PI * k * (2 * n + 1) / 18.0));
      scale9[n] = static_cast<float>(1.0 / (2.0 * std::cos(M_PI * (2 * n + 1) / 36.0)));
    }
    for (int n = 0; n < 18; ++n) scale18[n] = static_cast<float>(1.0 / (2.0 * std::cos(M_PI * (2 * n + 1) / 72.0)));
    for (int n = 0; n < 6; ++n) {
      for (int k = 0; k < 6; ++k) cos6[n][k] = static_cast<float>(std::cos(M_PI * (2 * n + 1) * (2 * k + 1) / 24.0));
    }
  }
};

const ImdctTables kTables;

inline const ImdctTables& imdctTables() { return kTables; }

// Z[n] = sum_k z[k] cos(pi k (2n + 1) / 18), n = 0..8, using Z[8 - n] = P - Q.
template <typename T>
[[gnu::always_inline]] inline void dct3_9(const T* z, T* Z, const ImdctTables& t) {
  // Only n = 0..3 are computed directly. cos(pi k (17 - 2n) / 18) = (-1)^k cos(pi k (2n + 1) /
  // 18), so the even-k sum p keeps its sign at 8 - n and the odd-k sum q flips sign.
  for (int n = 0; n < 4; ++n) {
    const float* c = t.cos9[n];
    T p = z[0] + z[2] * c[2] + z[4] * c[4] + z[6] * c[6] + z[8] * c[8];
    T q = z[1] * c[1] + z[3] * c[3] + z[5] * c[5] + z[7] * c[7];
    Z[n] = p + q;
    Z[8 - n] = p - q;
  }
  // For n = 4 the cosine is cos(pi k / 2): zero for odd k and alternating +1, -1 for even k, so no
  // table is needed.
  Z[4] = z[0] - z[2] + z[4] - z[6] + z[8];
}

}  // namespace

// For border sb, the 8 lines below it (counting down from 18sb - 1) are paired with the 8 lines
// above it (counting up from 18sb). For example, sb = 1 pairs (17,18), (16,19) and so on up to
// (10,25). A borders value of 0 or less changes nothing.
void Layer3Antialias(float* xr, int borders) {
  const ImdctTables& t = imdctTables();
  for (int sb = 1; sb <= borders; ++sb) {
    float* up = xr + 18 * sb - 1;
    float* down = xr + 18 * sb;
    for (int i = 0; i < 8; ++i) {
      float bu = up[-i];
      float bd = down[i];
      up[-i] = bu * t.cs[i] - bd * t.ca[i];
      down[i] = bd * t.cs[i] + bu * t.ca[i];
    }
  }
}

// The 36-point transform is an 18-point DCT-IV folded out; the DCT-IV comes
// from an 18-point DCT-III, which splits into two 9-point kernels.
template <typename T>
[[gnu::always_inline]] inline void imdct36(const T* in, T* out, const ImdctTables& t) {
  T even[9];
  T odd[9];
  // u[k] = X[k] + X[k - 1]; even and odd halves of u.
  even[0] = in[0];
  // even[j] is u[2j] = X[2j] + X[2j-1]. u[0] has no predecessor, so it is X[0] alone.
  for (int j = 1; j < 9; ++j) even[j] = in[2 * j] + in[2 * j - 1];
  T u1[9];
  // u1[j] is u[2j+1]. Folding it once more gives the odd half's DCT-IV input.
  for (int j = 0; j < 9; ++j) u1[j] = in[2 * j + 1] + in[2 * j];
  // The odd half is a 9-point DCT-IV: same trick once more.
  odd[0] = u1[0];
  for (int j = 1; j < 9; ++j) odd[j] = u1[j] + u1[j - 1];
  T e[9];
  T o[9];
  dct3_9<T>(even, e, t);
  dct3_9<T>(odd, o, t);
  T y[18];
  // Combines the two 9-point halves. The odd half is scaled by scale9, then the sum and the
  // difference are scaled by scale18 at the mirrored indices n and 17 - n.
  for (int n = 0; n < 9; ++n) {
    T on = o[n] * t.scale9[n];
    y[n] = (e[n] + on) * t.scale18[n];
    y[17 - n] = (e[n] - on) * t.scale18[17 - n];
  }
  // Unfolds the 18 DCT-IV values into 36 samples: out[0..8] = y[9..17], out[9..26] = -y[17..0],
  // out[27..35] = -y[0..8].
  for (int i = 0; i < 9; ++i) out[i] = y[9 + i];
  for (int i = 9; i < 27; ++i) out[i] = -y[26 - i];
  for (int i = 27; i < 36; ++i) out[i] = -y[i - 27];
}

// Uses a direct 6x6 cosine product, then the same unfolding at one third the size: out[0..2] =
// y[3..5], out[3..8] = -y[5..0], out[9..11] = -y[0..2].
[[gnu::always_inline]] inline void imdct12(const float* in, float* out, const ImdctTables& t) {
  float y[6];
  for (int n = 0; n < 6; ++n) {
    const float* c = t.cos6[n];
    y[n] = in[0] * c[0] + in[1] * c[1] + in[2] * c[2] + in[3] * c[3] + in[4] * c[4] + in[5] * c[5];
  }
  for (int i = 0; i < 3; ++i) out[i] = y[3 + i];
  for (int i = 3; i < 9; ++i) out[i] = -y[8 - i];
  for (int i = 9; i < 12; ++i) out[i] = -y[i - 9];
}

void Layer3ImdctSubband(const float* lines, int blockType, float* overlap, float* out) {
  const ImdctTables& t = imdctTables();
  if (blockType != 2) {
    float x[36];
    imdct36<float>(lines, x, t);
    // blockType & 3 keeps the index inside the four window rows even for out-of-range types.
    const float* w = t.window[blockType & 3];
    for (int i = 0; i < 18; ++i) {
      out[i] = overlap[i] + x[i] * w[i];
      overlap[i] = x[18 + i] * w[18 + i];
    }
    return;
  }
  // Each short window takes every third line and lands 6 samples after the previous one. Window 0
  // covers sum[6..17], window 1 covers sum[12..23] and window 2 covers sum[18..29]. sum[0..5] and
  // sum[30..35] stay zero.
  float sum[36] = {};
  for (int win = 0; win < 3; ++win) {
    float in[6];
    for (int j = 0; j < 6; ++j) in[j] = lines[3 * j + win];
    float x[12];
    imdct12(in, x, t);
    float* dst = sum + 6 + 6 * win;
    for (int i = 0; i < 12; ++i) dst[i] += x[i] * t.shortWindow[i];
  }
  for (int i = 0; i < 18; ++i) {
    out[i] = overlap[i] + sum[i];
    overlap[i] = sum[18 + i];
  }
}

void Imdct36(const float* in, float* out) { imdct36<float>(in, out, kTables); }

// Eight subbands side by side, each lane computing exactly what
// Layer3ImdctSubband does for its subband (no fused multiply-adds). Also
// built for CPUs with 256-bit vectors.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
REPETORA_CPU_CLONES
#endif
void Layer3ImdctLongGroup(const float* lines, int count, int blockType, float* overlap, float* out) {
  // Reads all 144 floats at lines whatever count is, so the buffer must hold eight full subbands.
  const ImdctTables& t = imdctTables();
  Lanes8 in[18];
  Lanes8 rows[8];
  for (int l = 0; l < 8; ++l) std::memcpy(&rows[l], lines + 18 * l, sizeof(Lanes8));
  transpose8(rows, in);
  for (int l = 0; l < 8; ++l) std::memcpy(&rows[l], lines + 18 * l + 8, sizeof(Lanes8));
  transpose8(rows, in + 8);
  for (int k = 16; k < 18; ++k) {
    in[k] = Lanes8{lines[k], lines[18 + k], lines[36 + k], lines[54 + k], lines[72 + k], lines[90 + k],
                   lines[108 + k], lines[126 + k]};
  }
  if (count < 8) {
    // Subbands above the last nonzero one transform zeros.
    Mask8 keep;
    for (int l = 0; l < 8; ++l) keep[l] = l < count ? -1 : 0;
    // The AND with an all-ones or all-zero mask clears rejected lanes to +0 whatever they held,
    // NaN included.
    for (auto& v : in) v = reinterpret_cast<Lanes8>(reinterpret_cast<Mask8>(v) & keep);
  }
  Lanes8 x[36];
  imdct36<Lanes8>(in, x, t);
  const float* w = t.window[blockType & 3];
  // Frequency inversion: odd samples of odd subbands are negated.
  constexpr Lanes8 kInvert{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
  for (int i = 0; i < 18; ++i) {
    Lanes8 ov;
    // overlap and out are accessed with row stride 32: sample i of subband first + l sits at 32i +
    // l.
    std::memcpy(&ov, overlap + 32 * i, sizeof ov);
    Lanes8 o = ov + x[i] * w[i];
    // Only the output is inverted. The stored overlap keeps the transform's own sign, as in
    // Layer3ImdctSubband.
    if (i & 1) o *= kInvert;
    std::memcpy(out + 32 * i, &o, sizeof o);
    const Lanes8 next = x[18 + i] * w[18 + i];
    std::memcpy(overlap + 32 * i, &next, sizeof next);
  }
}
#pragma GCC pop_options
void Imdct12(const float* in, float* out) { imdct12(in, out, kTables); }

}  // namespace repetora::mpeg
