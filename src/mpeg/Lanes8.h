#pragma once

// Eight floats side by side: the inverse MDCT and the synthesis matrixing run
// eight subbands or time slots at once, each lane doing one's arithmetic.
namespace repetora::mpeg {

using Lanes8 = float __attribute__((vector_size(32)));
using Mask8 = int __attribute__((vector_size(32)));

#if defined(__clang__)
#define REPETORA_SHUFFLE8(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define REPETORA_SHUFFLE8(a, b, ...) __builtin_shuffle(a, b, Mask8{__VA_ARGS__})
#endif

// out[j] lane i = in[i] lane j.
[[gnu::always_inline]] inline void transpose8(const Lanes8* in, Lanes8* out) {
  Lanes8 t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = REPETORA_SHUFFLE8(in[i], in[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = REPETORA_SHUFFLE8(in[i], in[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  Lanes8 u[8];
  for (int i = 0; i < 8; i += 4) {
    u[i] = REPETORA_SHUFFLE8(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 1] = REPETORA_SHUFFLE8(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[i + 2] = REPETORA_SHUFFLE8(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 3] = REPETORA_SHUFFLE8(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    out[i] = REPETORA_SHUFFLE8(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    out[i + 4] = REPETORA_SHUFFLE8(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

#undef REPETORA_SHUFFLE8

}  // namespace repetora::mpeg
