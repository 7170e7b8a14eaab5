// Where each audio thread keeps its dither generator.
#include <cstdint>

#include "encoder/dither.h"

#if defined(_WIN32)
#include <windows.h>

namespace dsp {

namespace {

// MinGW's thread_local is emulated: a lookup that takes a spin lock and
// allocates on a thread's first use. A native TLS slot is a plain read of the
// thread's own block. It holds the state XOR the seed, so that a slot a thread
// has never written (0) reads as the seed.
const DWORD ditherSlot = TlsAlloc();

struct SlotRelease {
    ~SlotRelease() {
        if (ditherSlot != TLS_OUT_OF_INDEXES) TlsFree(ditherSlot);
    }
} slotRelease;

}  // namespace

std::uint32_t loadDitherState() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(TlsGetValue(ditherSlot))) ^ kDitherSeed;
}

void storeDitherState(std::uint32_t state) {
    TlsSetValue(ditherSlot, reinterpret_cast<void*>(static_cast<std::uintptr_t>(state ^ kDitherSeed)));
}

}  // namespace dsp

#else

namespace dsp {

namespace {

#if defined(__ELF__)
// Initial-exec: a plain thread-relative load, with no lookup call on the audio
// thread and no storage allocated on a thread's first use.
#define VANTREL_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define VANTREL_TLS_MODEL
#endif

thread_local std::uint32_t ditherState VANTREL_TLS_MODEL = kDitherSeed;

}  // namespace

std::uint32_t loadDitherState() { return ditherState; }
void storeDitherState(std::uint32_t state) { ditherState = state; }

}  // namespace dsp

#endif
