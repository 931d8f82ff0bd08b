#pragma once

// Hot loops get a second build for AVX2/FMA processors, chosen when the
// program loads. ThreadSanitizer cannot run those load-time resolvers (they
// run before its runtime starts), so its builds keep the one portable version.
#if defined(__SANITIZE_THREAD__)
#define REPETORA_CPU_CLONES
#else
#define REPETORA_CPU_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
