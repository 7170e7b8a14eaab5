// The host-facing record of the VST 1.0 plug-in interface, written from its
// field table. On 32-bit targets the layout is the 144-byte record hosts read;
// on 64-bit targets the same fields in the same order, with pointer-sized
// pointers, reserved words and `value` arguments, as 64-bit hosts expect.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

namespace vst {

// Pointer-sized integer of the interface: the dispatcher's `value` argument,
// its result and the host callback's result.
using VstIntPtr = std::intptr_t;
using VstInt32 = std::int32_t;

// Four-character codes, first character in the most significant byte.
constexpr VstInt32 fourCC(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = fourCC('V', 's', 't', 'P');  // 0x56737450

struct AEffect;

// Host callback: (effect, opcode, index, value, ptr, opt) -> answer.
using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);

struct AEffect {
    VstInt32 magic;                            // 'VstP'
    AEffectDispatcherProc dispatcher;          // every request but audio and parameter values
    AEffectProcessProc process;                // accumulating audio
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                            // effFlags*
    VstIntPtr resvd1;                          // reserved, 0
    VstIntPtr resvd2;                          // reserved, 0
    VstInt32 initialDelay;                     // latency in samples
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;                              // the plug-in's own object
    void* user;                                // the host's
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;       // replacing audio
    char future[60];                           // zero
};

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 4);
static_assert(offsetof(AEffect, process) == 8);
static_assert(offsetof(AEffect, setParameter) == 12);
static_assert(offsetof(AEffect, getParameter) == 16);
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, numParams) == 24);
static_assert(offsetof(AEffect, numInputs) == 28);
static_assert(offsetof(AEffect, numOutputs) == 32);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40);
static_assert(offsetof(AEffect, resvd2) == 44);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, realQualities) == 52);
static_assert(offsetof(AEffect, offQualities) == 56);
static_assert(offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, user) == 68);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, version) == 76);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, future) == 84);
static_assert(sizeof(AEffect) == 144);
#else
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, future) == 128);
static_assert(sizeof(AEffect) == 192);
#endif

// Record flags.
enum : VstInt32 {
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
};

// Dispatcher opcodes. index / value / ptr / opt as each is used.
enum : VstInt32 {
    effOpen = 0,             // -
    effClose = 1,            // - ; the record's entry destroys the object and answers 1
    effSetProgram = 2,       // value: program number
    effGetProgram = 3,       // answers the current program
    effSetProgramName = 4,   // ptr: zero-terminated name
    effGetProgramName = 5,   // ptr: buffer of at least 24 bytes
    effGetParamLabel = 6,    // index: parameter; ptr: buffer
    effGetParamDisplay = 7,  // index: parameter; ptr: buffer
    effGetParamName = 8,     // index: parameter; ptr: buffer
    effGetVu = 9,            // answers the VU value times 32767
    effSetSampleRate = 10,   // opt: rate in Hz
    effSetBlockSize = 11,    // value: largest block
    effMainsChanged = 12,    // value: 0 audio stops, otherwise starts
    effEditGetRect = 13,     // ptr: where the editor stores an ERect pointer
    effEditOpen = 14,        // ptr: the parent window
    effEditClose = 15,       // -
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,        // -
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,        // answers 'NvEf'
    effGetChunk = 23,        // ptr: where to store a chunk pointer; index: preset
    effSetChunk = 24,        // ptr: chunk; value: its size; index: preset
    effNumOpcodes = 25,
    // Later opcodes answered for today's hosts.
    effGetEffectName = 45,     // ptr: 32-byte buffer
    effGetVendorString = 47,   // ptr: 64-byte buffer
    effGetProductString = 48,  // ptr: 64-byte buffer
    effGetVendorVersion = 49,  // answers the vendor version
};

// Host callback opcodes.
enum : VstInt32 {
    audioMasterAutomate = 0,     // index: parameter; opt: new value
    audioMasterVersion = 1,      // answers the host's interface version
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4, // index: pin; value: 0 input, 1 output
};

constexpr VstInt32 kIdentifyAnswer = fourCC('N', 'v', 'E', 'f');  // 0x4E764566

// Editor rectangle of the interface.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

}  // namespace vst
