#include "cli/host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "cli/errors.h"
#include "cli/report.h"

using namespace vst;

namespace cli {
namespace {

// The host answers the version query (a module gives no effect to a host that
// answers 0) and ignores everything else: automation reports, idle calls and
// the queries of later interface versions.
VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

std::string defaultModulePath(const std::string& file) {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return file;
    std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    // Beside itself in a build folder; installed, where Linux hosts look.
    const std::string beside = dir + "/" + file, installed = dir + "/../lib/lxvst/" + file;
    return access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0 ? installed : beside;
}

Module::Module(const std::string& path) : path_(path) {
    if (access(path.c_str(), F_OK) != 0)
        throw Error(kExitModule, path + ": plug-in module not found" +
                                     std::string(path == defaultModulePath() || path == defaultModulePath("vantrel-decoder.so")
                                                     ? " (build it, or give --plugin PATH)"
                                                     : ""));
    // A relative name without a slash would make dlopen search the library path.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw Error(kExitModule, path + ": not a loadable plug-in module (" + (why ? why : "dlopen failed") + ")");
    }
    // 64-bit hosts look for VSTPluginMain first; VST 1.0 modules export main.
    void* sym = dlsym(handle_, "VSTPluginMain");
    if (!sym) sym = dlsym(handle_, "main");
    if (!sym) {
        dlclose(handle_);
        handle_ = nullptr;
        throw Error(kExitModule, path + ": not a VST plug-in (no VSTPluginMain or main entry)");
    }
    entry_ = reinterpret_cast<Entry>(sym);
}

Module::~Module() {
    if (handle_) dlclose(handle_);
}

AEffect* Module::create() const {
    AEffect* effect = entry_(hostCallback);
    if (!effect) throw Error(kExitModule, path_ + ": the plug-in's entry point returned no effect");
    if (effect->magic != kEffectMagic)
        throw Error(kExitModule, path_ + ": not a VST plug-in (the entry's record has no 'VstP' magic)");
    if (!effect->dispatcher || (!effect->processReplacing && !effect->process) || !effect->setParameter ||
        !effect->getParameter)
        throw Error(kExitModule, path_ + ": the plug-in's record lacks its audio or parameter entries");
    if (effect->numOutputs < 2 || effect->numInputs < 1)
        throw Error(kExitModule, path_ + ": the plug-in has " + counted(effect->numInputs, "input") + " and " +
                                     counted(effect->numOutputs, "output") + "; Lt/Rt needs 1+ in, 2+ out");
    return effect;
}

Instance::Instance(const Module& module) : effect_(module.create()) { dispatch(effOpen); }

Instance::~Instance() {
    if (running_) suspend();
    dispatch(effClose);
}

VstIntPtr Instance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Instance::setParameter(int index, float value) { effect_->setParameter(effect_, index, value); }

float Instance::getParameter(int index) { return effect_->getParameter(effect_, index); }

void Instance::configure(float sampleRate, int maxBlock) {
    maxBlock_ = maxBlock;
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, maxBlock);
    const size_t n = static_cast<size_t>(maxBlock);
    silence_.assign(n, 0.0f);
    const int extraOut = effect_->numOutputs - 2;
    scratch_.assign(n * static_cast<size_t>(std::max(extraOut, 0)), 0.0f);
    inputs_.assign(static_cast<size_t>(effect_->numInputs), silence_.data());
    outputs_.assign(static_cast<size_t>(effect_->numOutputs), nullptr);
    for (int i = 0; i < extraOut; ++i) outputs_[2 + i] = scratch_.data() + n * static_cast<size_t>(i);
}

void Instance::resume() {
    dispatch(effMainsChanged, 0, 1);
    running_ = true;
}

void Instance::suspend() {
    dispatch(effMainsChanged, 0, 0);
    running_ = false;
}

void Instance::process(const float* left, const float* right, float* lt, float* rt, int frames) {
    if (frames > maxBlock_) throw std::logic_error("block larger than the size sent with effSetBlockSize");
    // The interface's buffers are not const; the effect only reads its inputs.
    inputs_[0] = const_cast<float*>(left);
    if (inputs_.size() > 1) inputs_[1] = const_cast<float*>(right);
    outputs_[0] = lt;
    outputs_[1] = rt;
    if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing) {
        effect_->processReplacing(effect_, inputs_.data(), outputs_.data(), frames);
    } else {
        for (float* out : outputs_) std::fill(out, out + frames, 0.0f);
        effect_->process(effect_, inputs_.data(), outputs_.data(), frames);
    }
}

void Instance::processAll(float* const* inputs, float* const* outputs, int frames) {
    if (frames > maxBlock_) throw std::logic_error("block larger than the size sent with effSetBlockSize");
    float** in = const_cast<float**>(inputs);
    float** out = const_cast<float**>(outputs);
    if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing) {
        effect_->processReplacing(effect_, in, out, frames);
    } else {
        for (int c = 0; c < effect_->numOutputs; ++c) std::fill(out[c], out[c] + frames, 0.0f);
        effect_->process(effect_, in, out, frames);
    }
}

std::string Instance::text(VstInt32 opcode, VstInt32 index) {
    // Far larger than any name the interface allows, and pre-cleared: a module
    // that writes nothing or forgets the terminator still reads as text.
    char buf[512];
    std::memset(buf, 0, sizeof buf);
    dispatch(opcode, index, 0, buf);
    buf[sizeof buf - 1] = '\0';
    return buf;
}

}  // namespace cli
