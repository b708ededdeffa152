#pragma once

// Eight floats handled as one, through the compiler's vector extension: a function marked
// QUORL_VECTOR_CLONES is built twice, for AVX2 and for the x86-64 baseline (SSE2), and the
// program picks the clone the processor runs when it loads.
using FloatLanes = float __attribute__((vector_size(32)));
constexpr int kFloatLanes = int(sizeof(FloatLanes) / sizeof(float));

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUORL_VECTOR_CLONES
#endif
