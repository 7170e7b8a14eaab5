/*
 * Carries the host's VST3 calls over to one effect object, which serves as component, processor
 * and controller at once. Parameter changes reach the effect through process(), which renders up
 * to each change's sample, applies it and goes on; a restored state and the effect's own editor
 * are the other two sources of values. Two arrays keep the results: applied_ holds what the effect
 * last got and is what getState saves, while shown_ holds what the controller reports. The
 * constructor leaves effect_ null when it can't finish, so calls that need the effect test it
 * first. Sample rate, buffers and bus arrangements change only while the plug-in is inactive.
 */
#include "vst3/plugin.h"

#include <cmath>
#include <cstring>
#include <new>

#include "frame/audioeffect.h"
#include "vst3/state.h"
#include "vst3/text.h"
#include "vst3/view.h"

using namespace vst3;

namespace vst3wrap {

namespace {

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

constexpr int kDefaultFrames = 4096;

}  // namespace

Plugin::Plugin(const Description& description) : d_(description) {
    // Filling with -1 bytes makes each signed char entry -1, the mark for no parameter.
    std::memset(byId_, -1, sizeof byId_);
    // Runs from the last parameter to the first, so that when two share an id the lower index is
    // written last and wins, as it does in indexOf's search.
    for (int i = d_.numParams < kMaxParams ? d_.numParams - 1 : kMaxParams - 1; i >= 0; --i)
        if (d_.params[i].id >= 0 && d_.params[i].id < kMaxParams) byId_[d_.params[i].id] = static_cast<signed char>(i);
    // Sets the channel counts for the first arrangement in each list, the default.
    arrangementsChosen(0, 0);
    for (int i = 0; i < d_.numParams && i < kMaxParams; ++i) {
        applied_[i].store(bitsOf(d_.params[i].defaultValue), std::memory_order_relaxed);
        shown_[i].store(normalizedFor(d_.params[i], d_.params[i].defaultValue), std::memory_order_relaxed);
    }
    // The fixed arrays of parameters and channel pointers can't hold more than these limits, so
    // such a description gets no effect and initialize() fails.
    if (d_.numParams > kMaxParams || d_.effectInputs > kMaxChannels || d_.effectOutputs > kMaxChannels) return;
    try {
        allocate(kDefaultFrames);
    } catch (const std::bad_alloc&) {
        return;
    }
    effect_ = d_.create(&hostCallback);
    if (!effect_) return;
    // hostCallback finds its way back to this object through user, so an automate call can be
    // routed only from here on.
    effect_->getAeffect()->user = this;
    if (d_.outputChosen) d_.outputChosen(*effect_, outputIndex_);
}

Plugin::~Plugin() {
    if (handler_) handler_->release();
    delete effect_;
}

void Plugin::allocate(int frames) {
    zeros_.assign(static_cast<std::size_t>(frames), 0.0f);
    scratch_.assign(static_cast<std::size_t>(frames) * kMaxChannels, 0.0f);
    // Set last, so it changes only once both assignments have succeeded. It is also the distance
    // between channels in scratch_: 4096 frames make 8 stretches of 4096 floats.
    scratchFrames_ = frames;
}

// --- FUnknown

tresult Plugin::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // FUnknown and IPluginBase are reachable through more than one base, so both are answered
    // through IComponent. A host that compares FUnknown pointers to tell objects apart then gets
    // the same one each time.
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) || sameUid(iid, IComponent::iid))
        *obj = static_cast<IComponent*>(this);
    else if (sameUid(iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, IEditController::iid))
        *obj = static_cast<IEditController*>(this);
    else
        return kNoInterface;
    // The pointer handed out carries its own reference, which the caller must release.
    addRef();
    return kResultOk;
}

uint32 Plugin::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Plugin::release() {
    // The acquire-release order makes everything other threads did before dropping their
    // references visible to the thread that deletes. The count starts at 1, held by whoever
    // created the object.
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// --- IPluginBase: hosts initialize the component, and may initialize the same
// object again as its controller; both are the one effect.

tresult Plugin::initialize(FUnknown*) { return effect_ ? kResultOk : kInternalError; }
tresult Plugin::terminate() { return kResultOk; }

// --- IComponent

tresult Plugin::getControllerClassId(TUID) { return kResultFalse; }  // its own controller
tresult Plugin::setIoMode(int32) { return kResultOk; }

int32 Plugin::getBusCount(int32 type, int32 dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

int Plugin::channels(SpeakerArrangement arr) const {
    int n = 0;
    // Each pass clears the lowest set bit, so the count is the number of speakers: binary 11 goes
    // to 10, then to 0, which makes 2.
    for (; arr; arr &= arr - 1) ++n;
    return n;
}

// The indices must be valid in the description's lists; callers check them first. The counts are
// kept here so that process() needn't recount the bits for every block.
void Plugin::arrangementsChosen(int in, int out) {
    inputIndex_ = in;
    outputIndex_ = out;
    inChannels_ = channels(d_.inputs[in]);
    outChannels_ = channels(d_.outputs[out]);
}

tresult Plugin::getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = channels(dir == kInput ? d_.inputs[inputIndex_] : d_.outputs[outputIndex_]);
    toUtf16(dir == kInput ? "Input" : "Output", bus.name, 128);
    bus.busType = kMain;
    bus.flags = kDefaultActive;
    return kResultOk;
}

tresult Plugin::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult Plugin::activateBus(int32 type, int32 dir, int32 index, TBool) {
    return type == kAudio && index == 0 && (dir == kInput || dir == kOutput) ? kResultOk : kInvalidArgument;
}

tresult Plugin::setActive(TBool state) {
    if (!effect_) return kNotInitialized;
    // While this is set, setBusArrangements and setupProcessing refuse, so the buffers and channel
    // counts that process() uses stay as they are.
    active_ = state != 0;
    if (active_) effect_->resume();
    else effect_->suspend();
    return kResultOk;
}

bool Plugin::readChunk(IBStream* stream, float* values) const {
    if (!stream) return false;
    // One byte more than a chunk holds, to tell an oversized one.
    unsigned char data[stateSize(kMaxParams) + 1];
    const std::size_t want = stateSize(d_.numParams) + 1;
    std::size_t have = 0;
    // A stream may deliver less than was asked for, so reading goes on until the buffer is full or
    // the stream gives nothing more. The length reached goes to readState with the data.
    while (have < want) {
        int32 got = 0;
        if (stream->read(data + have, static_cast<int32>(want - have), &got) != kResultOk || got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    return readState(d_.params, d_.numParams, data, have, values);
}

// The component's and the controller's setState are one function here, as
// their getState are: each side's state is the same chunk, and a chunk read
// again sets nothing that differs.
tresult Plugin::setState(IBStream* stream) {
    float values[kMaxParams];
    // The chunk is read whole into a local array first; a chunk that is refused leaves the effect
    // and both arrays untouched.
    if (!effect_ || !readChunk(stream, values)) return kResultFalse;
    for (int i = 0; i < d_.numParams; ++i) {
        applied_[i].store(bitsOf(values[i]), std::memory_order_relaxed);
        shown_[i].store(normalizedFor(d_.params[i], values[i]), std::memory_order_relaxed);
        // Sent without the comparison applyChange makes: each parameter of the chunk goes to the
        // effect, and applied_ already holds the same bits.
        effect_->setParameter(d_.params[i].id, values[i]);
    }
    return kResultOk;
}

tresult Plugin::getState(IBStream* stream) {
    if (!stream || !effect_) return kInvalidArgument;
    float values[kMaxParams];
    for (int i = 0; i < d_.numParams; ++i) {
        // Saves what the effect last got, not the controller's view, so changes that arrived
        // through process() are in the state even if the host never called setParamNormalized.
        const std::uint32_t bits = applied_[i].load(std::memory_order_relaxed);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    unsigned char data[stateSize(kMaxParams)];
    const std::size_t size = stateSize(d_.numParams);
    writeState(d_.params, d_.numParams, values, data);
    std::size_t done = 0;
    // A stream may take only part of the data at a time; a write that fails or takes nothing ends
    // the call with a failure.
    while (done < size) {
        int32 wrote = 0;
        if (stream->write(data + done, static_cast<int32>(size - done), &wrote) != kResultOk || wrote <= 0)
            return kResultFalse;
        done += static_cast<std::size_t>(wrote);
    }
    return kResultOk;
}

// --- IAudioProcessor

tresult Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                   int32 numOuts) {
    // One bus each way, and only while inactive.
    if (active_ || numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
    int in = 0, out = 0;
    while (in < d_.numInputs && d_.inputs[in] != inputs[0]) ++in;
    while (out < d_.numOutputs && d_.outputs[out] != outputs[0]) ++out;
    // Both arrangements must be on offer before either is taken, so a refused request leaves the
    // earlier choice whole.
    if (in == d_.numInputs || out == d_.numOutputs) return kResultFalse;
    arrangementsChosen(in, out);
    if (effect_ && d_.outputChosen) d_.outputChosen(*effect_, out);
    return kResultTrue;
}

tresult Plugin::getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) {
    if (index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    arr = dir == kInput ? d_.inputs[inputIndex_] : d_.outputs[outputIndex_];
    return kResultOk;
}

tresult Plugin::canProcessSampleSize(int32 size) { return size == kSample32 ? kResultTrue : kResultFalse; }
uint32 Plugin::getLatencySamples() { return 0; }

tresult Plugin::setupProcessing(ProcessSetup& setup) {
    if (!effect_ || active_) return kResultFalse;
    // Written as a negated comparison so that a NaN sample rate is refused as well.
    if (setup.symbolicSampleSize != kSample32 || !(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock < 0)
        return kInvalidArgument;
    // The buffers only grow. A smaller block size keeps the larger ones, and the sizes set by the
    // constructor already serve blocks up to kDefaultFrames.
    if (setup.maxSamplesPerBlock > scratchFrames_) {
        try {
            allocate(setup.maxSamplesPerBlock);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        }
    }
    rate_ = setup.sampleRate;
    effect_->setSampleRate(static_cast<float>(setup.sampleRate));
    effect_->setBlockSize(setup.maxSamplesPerBlock);
    return kResultOk;
}

tresult Plugin::setProcessing(TBool) { return kResultOk; }

// Rounded up to a whole sample: 0.5 seconds at 44100 is 22050. The rate is the one from the last
// setupProcessing, or 44100 before the first.
uint32 Plugin::getTailSamples() { return static_cast<uint32>(std::ceil(d_.tailSeconds * rate_)); }

int Plugin::indexOf(ParamID id) const {
    // Small ids take one table lookup; ids from kMaxParams up are searched below. Either way -1
    // means no such parameter, and callers test for it.
    if (id < static_cast<ParamID>(kMaxParams)) return byId_[id];
    for (int i = 0; i < d_.numParams; ++i)
        if (static_cast<ParamID>(d_.params[i].id) == id) return i;
    return -1;
}

void Plugin::applyChange(int index, double normalized) {
    if (index < 0 || !std::isfinite(normalized)) return;  // a NaN names no value: it stays
    // Comparing the effect's value and not the normalized one also drops moves within one list
    // choice: with 2 choices, 0.6 and 0.9 both give index 1, and the second isn't sent.
    const float v = effectValue(d_.params[index], normalized);
    // A relaxed load and store, not a locked exchange: the value only
    // decides whether to skip a re-send.
    if (applied_[index].load(std::memory_order_relaxed) == bitsOf(v)) return;
    applied_[index].store(bitsOf(v), std::memory_order_relaxed);
    effect_->setParameter(d_.params[index].id, v);
}

// Renders frames samples starting at offset in the host's buffers. The pieces are no longer than
// scratchFrames_, since zeros_ and each scratch_ channel hold only that many; with 4096, a stretch
// of 10000 is done as 4096, 4096 and 1808. The caller must have checked both buses with busUsable.
void Plugin::render(const AudioBusBuffers& in, AudioBusBuffers& out, int offset, int frames) {
    const int inChannels = inChannels_;
    const int outChannels = outChannels_;
    for (int done = 0; done < frames;) {
        const int n = frames - done < scratchFrames_ ? frames - done : scratchFrames_;
        const int at = offset + done;
        float* ins[kMaxChannels];
        float* outs[kMaxChannels];
        for (int c = 0; c < d_.effectInputs; ++c) {
            // A mono bus feeds every input; a channel the host marks silent reads zeros.
            const int from = c < inChannels ? c : inChannels - 1;
            // Inputs can share zeros_, but each output without a host channel gets its own stretch
            // of scratch_, because the effect writes there.
            ins[c] = (in.silenceFlags >> from) & 1 ? zeros_.data() : in.channelBuffers32[from] + at;
        }
        for (int c = 0; c < d_.effectOutputs; ++c)
            outs[c] = c < outChannels ? out.channelBuffers32[c] + at : scratch_.data() + static_cast<std::size_t>(c) * scratchFrames_;
        effect_->processReplacing(ins, outs, n);
        done += n;
    }
}

namespace {

bool busUsable(const AudioBusBuffers* bus, int count, int channels) {
    // The count must equal the chosen arrangement's exactly, since render indexes the channel
    // pointers by it without looking again.
    if (count < 1 || !bus || bus[0].numChannels != channels || !bus[0].channelBuffers32) return false;
    for (int c = 0; c < channels; ++c)
        if (!bus[0].channelBuffers32[c]) return false;
    return true;
}

}  // namespace

tresult Plugin::process(ProcessData& data) {
    if (!effect_) return kNotInitialized;
    if (data.symbolicSampleSize != kSample32 || data.numSamples < 0) return kInvalidArgument;
    const int frames = data.numSamples;

    // The queues, each with its next point read once: where it falls (cut
    // to the block) and its value.
    IParamValueQueue* queues[kMaxQueues];
    // Per queue: parameter index, number of points, the point to apply next and the sample it
    // falls on. These stay on the stack, so process() allocates nothing.
    int param[kMaxQueues], points[kMaxQueues], next[kMaxQueues], due[kMaxQueues];
    ParamValue value[kMaxQueues];
    int numQueues = 0;
    int position = 0;
    // Reads queue q's next point into due and value, passing over points the host fails to
    // deliver. When none is left, next[q] equals points[q], which is how the loops below know the
    // queue is finished.
    const auto load = [&](int q) {
        int32 offset = 0;
        while (next[q] < points[q]) {
            if (queues[q]->getPoint(next[q], offset, value[q]) == kResultOk) {
                // An offset behind the current position is moved up to it, since that audio is
                // already rendered; one past the block is moved to its end. In a block of 256, a
                // point at 300 is due at 256.
                due[q] = offset < position ? position : offset > frames ? frames : offset;
                return;
            }
            ++next[q];
        }
    };
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int count = changes->getParameterCount();
        for (int q = 0; q < count && numQueues < kMaxQueues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue) continue;
            queues[numQueues] = queue;
            // May be -1 for an unknown id. The queue is still walked to its end, and applyChange
            // ignores its values.
            param[numQueues] = indexOf(queue->getParameterId());
            points[numQueues] = queue->getPointCount();
            next[numQueues] = 0;
            load(numQueues);
            ++numQueues;
        }
    }

    // Without usable buses, or with no frames, nothing is rendered, but the loop below still
    // applies the points. A host can thus send parameter changes in a call that carries no audio.
    const bool audio = frames > 0 && busUsable(data.inputs, data.numInputs, inChannels_) &&
                       busUsable(data.outputs, data.numOutputs, outChannels_);
    // Alternates between rendering and applying. In a block of 256 with points at 100 and 180, it
    // renders 0 to 100, applies the first, renders 100 to 180, applies the second, then finds none
    // left, renders 180 to 256 and stops.
    for (;;) {
        // The earliest point not yet applied.
        int at = frames;
        // Needed apart from the position: a point due exactly at the end of the block also leaves
        // at equal to frames, and it must still be applied before the loop ends.
        bool more = false;
        for (int q = 0; q < numQueues; ++q)
            if (next[q] < points[q]) {
                more = true;
                if (due[q] < at) at = due[q];
            }
        if (audio && at > position) render(data.inputs[0], data.outputs[0], position, at - position);
        // Moved before the points are applied, because load() compares the next offsets with it.
        position = at;
        if (!more) break;
        // Every point due at this sample, in queue order; points given out
        // of order take effect at once.
        for (int q = 0; q < numQueues; ++q)
            while (next[q] < points[q] && due[q] <= position) {
                applyChange(param[q], value[q]);
                // Advance first, then load: load() reads the point next[q] names. Several points
                // of one queue at the same sample are so applied in turn, and the last one stands.
                ++next[q];
                load(q);
            }
    }
    if (audio && position < frames) render(data.inputs[0], data.outputs[0], position, frames - position);

    if (audio) {
        // Outputs are marked silent only where they are, and only looked at
        // when every input was marked silent: an effect fed sound rarely
        // gives a silent channel, and the scan would cost every block.
        AudioBusBuffers& out = data.outputs[0];
        // One bit for each input channel: 2 channels give binary 11. Shifting a 64-bit value by 64
        // is undefined in C++, hence the separate case.
        const uint64 allIn = inChannels_ >= 64 ? ~uint64{0} : (uint64{1} << inChannels_) - 1;
        const bool inputSilent = (data.inputs[0].silenceFlags & allIn) == allIn;
        // Cleared first, so flags left in the host's structure can't mark a channel that has
        // sound.
        out.silenceFlags = 0;
        for (int c = 0; inputSilent && c < out.numChannels && c < 64; ++c) {
            const float* s = out.channelBuffers32[c];
            int i = 0;
            while (i < frames && s[i] == 0.0f) ++i;
            // Only a channel whose samples are all exactly zero is marked; a decaying tail keeps
            // the flag off.
            if (i == frames) out.silenceFlags |= uint64{1} << c;
        }
    }
    return kResultOk;
}

// --- IEditController

tresult Plugin::setComponentState(IBStream* stream) {
    float values[kMaxParams];
    if (!readChunk(stream, values)) return kResultFalse;
    for (int i = 0; i < d_.numParams; ++i)
        shown_[i].store(normalizedFor(d_.params[i], values[i]), std::memory_order_relaxed);
    return kResultOk;
}

int32 Plugin::getParameterCount() { return d_.numParams; }

tresult Plugin::getParameterInfo(int32 index, ParameterInfo& info) {
    if (index < 0 || index >= d_.numParams) return kInvalidArgument;
    const Parameter& p = d_.params[index];
    // Clears the whole structure first, so a field not set below reads as zero.
    std::memset(&info, 0, sizeof info);
    info.id = static_cast<ParamID>(p.id);
    char title[128];
    trimmedTitle(p, title, sizeof title);
    toUtf16(title, info.title, 128);
    toUtf16(title, info.shortTitle, 128);
    toUtf16(p.units, info.units, 128);
    // Steps are the gaps between choices: 3 choices make 2 steps. Zero tells the host the
    // parameter is continuous.
    info.stepCount = p.kind == Kind::kList ? p.numChoices - 1 : 0;
    info.defaultNormalizedValue = normalizedFor(p, p.defaultValue);
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    if (p.kind == Kind::kList) info.flags |= ParameterInfo::kIsList;
    if (p.bypass) info.flags |= ParameterInfo::kIsBypass;
    return kResultOk;
}

tresult Plugin::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
    const int i = indexOf(id);
    // A non-finite value is refused here, since formatValue would have to turn it into a choice
    // index or a number.
    if (i < 0 || !string || !std::isfinite(value)) return kInvalidArgument;
    char text[128];
    formatValue(d_.params[i], value, text, sizeof text);
    toUtf16(text, string, 128);
    return kResultOk;
}

tresult Plugin::getParamValueByString(ParamID id, char16* string, ParamValue& value) {
    const int i = indexOf(id);
    if (i < 0 || !string) return kInvalidArgument;
    char text[128];
    fromUtf16(string, text, sizeof text);
    // parseValue writes value only when it succeeds, so the host's variable stays as it was for
    // text that names nothing.
    return parseValue(d_.params[i], text, value) ? kResultOk : kResultFalse;
}

ParamValue Plugin::normalizedParamToPlain(ParamID id, ParamValue value) {
    const int i = indexOf(id);
    return i < 0 ? value : plainFor(d_.params[i], value);
}

ParamValue Plugin::plainParamToNormalized(ParamID id, ParamValue plain) {
    const int i = indexOf(id);
    return i < 0 ? plain : normalizedForPlain(d_.params[i], plain);
}

ParamValue Plugin::getParamNormalized(ParamID id) {
    const int i = indexOf(id);
    return i < 0 ? 0.0 : shown_[i].load(std::memory_order_relaxed);
}

tresult Plugin::setParamNormalized(ParamID id, ParamValue value) {
    const int i = indexOf(id);
    if (i < 0 || !std::isfinite(value)) return kInvalidArgument;
    // Changes what the controller shows, not the sound; the effect gets a host's change through
    // the queues in process().
    shown_[i].store(value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value, std::memory_order_relaxed);
    return kResultOk;
}

tresult Plugin::setComponentHandler(IComponentHandler* handler) {
    // The new handler is held before the old one is released, so setting the same one again can't
    // drop its last reference in between. Null just lets go of the old one.
    if (handler) handler->addRef();
    if (handler_) handler_->release();
    handler_ = handler;
    return kResultOk;
}

IPlugView* Plugin::createView(FIDString name) {
    if (!effect_ || !d_.hasEditor || !name || std::strcmp(name, kEditorViewName) != 0) return nullptr;
    AEffEditor* editor = effect_->getEditor();
    // Null when the effect has no editor or memory runs out; the non-throwing new keeps an
    // exception from crossing into the host.
    return editor ? new (std::nothrow) View(*this, *editor) : nullptr;
}

// --- the effect's calls to its host

vst::VstIntPtr VSTCALLBACK Plugin::hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                                vst::VstIntPtr, void*, float) {
    switch (opcode) {
        case vst::audioMasterVersion: return 2400;
        case vst::audioMasterAutomate:
            // The effect's editor moved a control: the effect has the value
            // already; the host records it and sends it back, which then
            // changes nothing.
            if (effect && effect->user) static_cast<Plugin*>(effect->user)->editorChanged(index);
            return 0;
        default: return 0;
    }
}

void Plugin::editorChanged(int id) {
    const int i = indexOf(static_cast<ParamID>(id));
    if (i < 0) return;
    // What the effect made of it: a bypass sent as 2 toggles.
    const float value = effect_->getParameter(id);
    // Stored before the host is told, so that the edit finds the same bits in applyChange when the
    // host plays it back: 0.25 goes out as 0.25, returns as 0.25 and isn't sent again.
    applied_[i].store(bitsOf(value), std::memory_order_relaxed);
    const double normalized = normalizedFor(d_.params[i], value);
    shown_[i].store(normalized, std::memory_order_relaxed);
    if (handler_) {
        // The host expects each edit between a begin and an end, so every move reported by the
        // editor is a complete gesture of its own.
        handler_->beginEdit(static_cast<ParamID>(id));
        handler_->performEdit(static_cast<ParamID>(id), normalized);
        handler_->endEdit(static_cast<ParamID>(id));
    }
}

}  // namespace vst3wrap
