#include "cli/output_format.h"

#include <sndfile.h>

#include <cctype>

#include "cli/audio_file.h"
#include "cli/errors.h"

namespace cli {

namespace {

// Linear samples a container may keep as the input had them; anything
// coded (MP3, Vorbis, Opus, ADPCM, the companded laws) is decoded and the
// output gets the default word instead.
bool keepable(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: return true;
        default: return false;
    }
}

}  // namespace

int outputContainer(const std::string& out, int type) {
    // A lossy coder shifts the phase between Lt and Rt that a decoder
    // steers by, and its joint-stereo coding folds the surround into the
    // centre: refused with that reason rather than written.
    const auto dot = out.rfind('.');
    if (!type && dot != std::string::npos && out.find('/', dot) == std::string::npos) {
        std::string ext = out.substr(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* lossy : {"mp3", "ogg", "oga", "opus", "m4a", "aac", "mp2"})
            if (ext == lossy)
                throw Error(kExitUsage, out + ": lossy output is refused: its coding disturbs the phase between Lt and Rt "
                                              "that the matrix decoder steers by; write wav or flac and code that "
                                              "copy afterwards if the delivery asks for it");
    }
    const int major = type ? type : isStandardStream(out) ? int(SF_FORMAT_WAV) : majorFormatForPath(out);
    if (!major)
        throw Error(kExitUsage, out + ": unknown output file type (use .wav, .flac, .aiff, .caf, .w64, .rf64, .au, or --type)");
    return major;
}

int resolveFormat(const std::string& out, int type, SampleFormat requested, int inFormat) {
    const int major = outputContainer(out, type);
    const bool stream = isStandardStream(out) && standardOutputIsStream();
    if (stream && !streamable(major | SF_FORMAT_PCM_16))
        throw Error(kExitUsage,
                    "--type: standard output is a pipe; of the file types only wav, flac and au can be streamed");
    SF_INFO probe{};
    probe.channels = 2;
    probe.samplerate = 44100;
    auto valid = [&](int subtype) {
        probe.format = major | subtype;
        return sf_format_check(&probe) != 0 && (!stream || streamable(probe.format));
    };
    if (requested != SampleFormat::kKeep) {
        const int subtype = requested == SampleFormat::kFloat   ? SF_FORMAT_FLOAT
                            : requested == SampleFormat::kPcm16 ? SF_FORMAT_PCM_16
                                                                : SF_FORMAT_PCM_24;
        if (!valid(subtype))
            throw Error(kExitUsage, std::string("--format ") + subtypeName(subtype) + ": " + outputName(out) +
                                        " cannot hold that sample format");
        return major | subtype;
    }
    const int in = inFormat & SF_FORMAT_SUBMASK;
    if (keepable(in) && valid(in)) return major | in;
    for (const int subtype : {int(SF_FORMAT_FLOAT), int(SF_FORMAT_PCM_24)})
        if (valid(subtype)) return major | subtype;
    throw Error(kExitUsage, outputName(out) + ": no sample format fits this file type");
}

int ditherBitsForFormat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        // The finest dither the plug-in offers; a 24- or 32-bit word is finer still.
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: return 20;
        default: return 0;
    }
}

}  // namespace cli

namespace cli {

std::string formatFallback(int inFormat, int outFormat, SampleFormat requested) {
    const int in = inFormat & SF_FORMAT_SUBMASK, out = outFormat & SF_FORMAT_SUBMASK;
    if (requested != SampleFormat::kKeep || in == out) return "";
    return std::string("its ") + subtypeName(inFormat) + " samples cannot go into this output; written as " +
           subtypeName(outFormat);
}

}  // namespace cli
