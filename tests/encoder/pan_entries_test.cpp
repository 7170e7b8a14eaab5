// The wide kernel's glide computes the constant-power entries instead of
// looking them up; every one of them must be the table's.
#include <gtest/gtest.h>

#include <cstdint>

#include "encoder/encoder.h"
#include "encoder/lanes_avx.h"
#include "encoder/pan_law.h"

namespace {

#if VANTREL_AVX_KERNEL
__attribute__((target(VANTREL_AVX2_TARGET))) void computedEntries(std::int32_t (&out)[4096]) {
    for (int i = 0; i < 4096; i += 8) {
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), dsp::lanes::avx::constantPowerEntries(index));
    }
}
#endif

TEST(PanEntries, ComputedConstantPowerEntriesAreTheTables) {
#if VANTREL_AVX_KERNEL
    if (!dsp::kernelRuns(dsp::Kernel::avx2)) GTEST_SKIP() << "this processor does not run the AVX2 kernel";
    static std::int32_t computed[4096];
    computedEntries(computed);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(computed[i], dsp::constantPowerTable[i]) << "entry " << i;
#else
    GTEST_SKIP() << "this build has no wide kernel";
#endif
}

}  // namespace
