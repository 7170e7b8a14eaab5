// The audio path allocates nothing, locks nothing and makes no system call:
// the module is loaded as a host loads it, and this program's own malloc,
// lock and system-call wrappers, which the module binds to, count every call
// made while audio blocks run.
//
//   vantrel_audio_calls <module>
//   vantrel_audio_calls --lv2 <LV2 binary>   (run, with its control changes)
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/aeffect.h"
#include "lv2/ports.h"

extern "C" {
// These are glibc's own allocator entry points, through which the wrappers below reach the real
// heap. They are declared here instead of being looked up with dlsym, because dlsym may itself
// allocate and would then call back into a wrapper that has no target yet.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// Counting runs only while this is set, just around a process or run call, so loading, set-up,
// setting changes and teardown go uncounted. The flag is process-wide: a call made by a second
// thread in that time counts as well.
bool armed = false;
int calls = 0;
// Points at the string literal of the first counted call, so keeping it needs no allocation. It is
// null until calls leaves 0, and is printed only after that.
const char* firstCall = nullptr;

// Runs inside malloc and the lock wrappers, so it must not allocate, lock or print: that would
// enter a wrapper again. It just notes the call, and the report waits until the plug-in is closed.
void count(const char* what) {
    if (!armed) return;
    if (calls++ == 0) firstCall = what;
}

template <class F>
F real(const char* name) {
    // RTLD_NEXT searches the libraries that come after this program and so yields the C library's
    // function. A default lookup would find the wrapper of the same name, which would then call
    // itself without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
using CondFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using SemFn = int (*)(sem_t*);
using SleepFn = int (*)(const timespec*, timespec*);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using ReadFn = ssize_t (*)(int, void*, size_t);
using YieldFn = int (*)();
using SyscallFn = long (*)(long, long, long, long, long, long, long);

MutexFn realLock, realTryLock;
RwFn realRdLock, realWrLock;
CondFn realWait;
SemFn realSemWait;
SleepFn realSleep;
WriteFn realWrite;
ReadFn realRead;
YieldFn realYield;
SyscallFn realSyscall;

// Fills every pointer that the lock, wait and system-call wrappers call through. main runs it
// before dlopen, since a module's start-up code may already lock or write, and the wrapper would
// then jump through a null pointer.
void resolve() {
    realLock = real<MutexFn>("pthread_mutex_lock");
    realTryLock = real<MutexFn>("pthread_mutex_trylock");
    realRdLock = real<RwFn>("pthread_rwlock_rdlock");
    realWrLock = real<RwFn>("pthread_rwlock_wrlock");
    realWait = real<CondFn>("pthread_cond_wait");
    realSemWait = real<SemFn>("sem_wait");
    realSleep = real<SleepFn>("nanosleep");
    realWrite = real<WriteFn>("write");
    realRead = real<ReadFn>("read");
    realYield = real<YieldFn>("sched_yield");
    realSyscall = real<SyscallFn>("syscall");
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
    count("malloc");
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
    count("calloc");
    return __libc_calloc(n, s);
}
void* realloc(void* p, size_t n) {
    count("realloc");
    return __libc_realloc(p, n);
}
void free(void* p) {
    // Freeing null does no work, so it is not held against the audio path.
    if (p) count("free");
    __libc_free(p);
}
void* aligned_alloc(size_t a, size_t n) {
    count("aligned_alloc");
    return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
    count("posix_memalign");
    *p = __libc_memalign(a, n);
    // Callers learn of a failure from the return value, so a null block is turned into a nonzero
    // error here.
    return *p ? 0 : 12;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
    count("pthread_mutex_lock");
    return realLock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    count("pthread_mutex_trylock");
    return realTryLock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    count("pthread_rwlock_rdlock");
    return realRdLock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    count("pthread_rwlock_wrlock");
    return realWrLock(l);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    count("pthread_cond_wait");
    return realWait(c, m);
}
int sem_wait(sem_t* s) {
    count("sem_wait");
    return realSemWait(s);
}
int nanosleep(const timespec* t, timespec* rem) {
    count("nanosleep");
    return realSleep(t, rem);
}
ssize_t write(int fd, const void* b, size_t n) {
    count("write");
    return realWrite(fd, b, n);
}
ssize_t read(int fd, void* b, size_t n) {
    count("read");
    return realRead(fd, b, n);
}
int sched_yield() {
    count("sched_yield");
    return realYield();
}
// The wrapper cannot tell how many arguments a given call has. It forwards six, the most a Linux
// system call takes, and the kernel uses those that the number calls for.
long syscall(long number, ...) {
    count("syscall");
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    return realSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
}

namespace {
vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}
}  // namespace

// The LV2 plug-in's run, control changes included: they are converted and
// applied inside run, so they are counted too.
int runLv2(const char* path) {
    // Returns 0 if run made no counted call, 1 if it made one, and 2 if the plug-in could not be
    // loaded or instantiated, so a missing module does not pass as a quiet one.
    void* m = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    const auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(m, "lv2_descriptor"));
    const LV2_Descriptor* d = entry ? entry(0) : nullptr;
    LV2_Handle h = d ? d->instantiate(d, 48000.0, "", nullptr) : nullptr;
    if (!h) return 2;
    // An LV2 plug-in reads its ports through the connected pointers. The arrays must therefore
    // outlive the last run, and writing controls[i] between two runs is all it takes to move a
    // control.
    float controls[model::kNumUserControls];
    for (int i = 0; i < model::kNumUserControls; ++i) {
        const model::UserControl& c = model::kUserControls[i];
        controls[i] =
            static_cast<float>(model::userFromValue(c, model::kProgramDefaults[model::kParameters[c.id].programSlot]));
        d->connect_port(h, lv2port::kFirstControl + i, &controls[i]);
    }
    float outputs[2 * lv2port::kMeterCount];
    for (int k = 0; k < 2 * lv2port::kMeterCount; ++k) d->connect_port(h, lv2port::kFirstMeter + k, &outputs[k]);
    // As large as the largest entry of sizes, so each block fits the buffers.
    const int n = 4096;
    std::vector<float> l(n), r(n), lt(n), rt(n);
    for (int i = 0; i < n; ++i) {
        l[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
        // Index 0 is a multiple of 501, so even the one-sample block carries the huge value.
        // Elsewhere the right channel is the left one negated.
        r[i] = i % 501 == 0 ? 3e38f : -l[i];
    }
    d->connect_port(h, lv2port::kInputLeft, l.data());
    d->connect_port(h, lv2port::kInputRight, r.data());
    d->connect_port(h, lv2port::kOutputLt, lt.data());
    d->connect_port(h, lv2port::kOutputRt, rt.data());
    d->activate(h);
    const int sizes[] = {1, 7, 64, 512, 4096, 333};
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        // Every control moves now and then, through its whole range and past it.
        for (int i = 0; i < model::kNumUserControls; ++i)
            if ((round + i) % 5 == 0) {
                const model::UserControl& c = model::kUserControls[i];
                // round % 7 goes up to 6, so the fraction goes from 0 to 1.2: a control ranging
                // from 0 to 10 would be sent 12.
                controls[i] = c.minimum + (c.maximum - c.minimum) * static_cast<float>(round % 7) / 5.0f;
            }
        armed = true;
        d->run(h, sizes[round % 6]);
        armed = false;
        checked += sizes[round % 6];
    }
    d->deactivate(h);
    d->cleanup(h);
    if (calls != 0) {
        std::fprintf(stderr, "run made %d counted calls, the first to %s\n", calls, firstCall);
        return 1;
    }
    std::printf("%d samples through run, no allocation, lock or system call\n", checked);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--lv2") == 0) {
        resolve();
        return runLv2(argv[2]);
    }
    if (argc != 2) return 2;
    resolve();
    void* m = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    using Entry = vst::AEffect* (*)(vst::audioMasterCallback);
    const auto entry = reinterpret_cast<Entry>(dlsym(m, "VSTPluginMain"));
    vst::AEffect* fx = entry ? entry(host) : nullptr;
    if (!fx) return 2;
    fx->dispatcher(fx, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    fx->setParameter(fx, 16, 1.0f);  // meters delivered as with an open window

    const int n = 4096;
    // The encoder has two outputs, the decoder six.
    const int outputs = fx->numOutputs;
    // out has room for eight channel pointers, and a higher count would write past its end.
    if (outputs < 1 || outputs > 8) return 2;
    std::vector<float> l(n), r(n);
    std::vector<std::vector<float>> o(outputs, std::vector<float>(n));
    for (int i = 0; i < n; ++i) {
        l[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
        r[i] = i % 501 == 0 ? 3e38f : -l[i];  // now and then an overflow, and its mend
    }
    float* in[2] = {l.data(), r.data()};
    float* out[8];
    for (int c = 0; c < outputs; ++c) out[c] = o[c].data();
    const float rates[] = {44100.0f, 96000.0f, 48000.0f};
    const int sizes[] = {1, 7, 64, 512, 4096, 333};
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        // Settings change between blocks, outside the counted calls.
        fx->setParameter(fx, 0, static_cast<float>(round % 10) / 9.0f);
        fx->setParameter(fx, 3 + round % 6, static_cast<float>(round % 4) / 3.0f);
        fx->setParameter(fx, 10, round % 9 == 8 ? 1.0f : 0.0f);
        fx->setParameter(fx, 20, round % 7 == 6 ? 1.0f : 0.0f);
        // The decoder designs its filters for a new rate in the next block.
        if (outputs == 6 && round % 10 == 9) {
            // Reached in rounds 9, 19 and so on up to 59, so 44100, 96000 and 48000 are each set
            // twice. This call is not counted, but work it leaves to the next block is.
            fx->dispatcher(fx, vst::effSetSampleRate, 0, 0, nullptr, rates[round / 10 % 3]);
            fx->setParameter(fx, 1, static_cast<float>(round / 10 % 4) / 3.0f);
        }
        const int size = sizes[round % 6];
        // With six sizes, odd and even rounds tie each size to one entry point: 1, 64 and 4096 go
        // through process, and 7, 512 and 333 through processReplacing. Ten passes over the 5013
        // samples of sizes make 50130 in all.
        armed = true;
        if (round % 2)
            fx->processReplacing(fx, in, out, size);
        else
            fx->process(fx, in, out, size);
        armed = false;
        checked += size;
    }
    fx->dispatcher(fx, vst::effClose, 0, 0, nullptr, 0.0f);
    // effClose ran with armed false, so its frees have left the count as the last block made it.
    if (calls != 0) {
        std::fprintf(stderr, "the audio path made %d counted calls, the first to %s\n", calls, firstCall);
        return 1;
    }
    std::printf("%d samples, no allocation, lock or system call\n", checked);
    return 0;
}
