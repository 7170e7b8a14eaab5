#include "cli/output_format.h"

#include <sndfile.h>

#include "cli/audio_file.h"
#include "cli/errors.h"

namespace cli {

int outputContainer(const std::string& out, int type) {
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
    for (const int subtype : {inFormat & SF_FORMAT_SUBMASK, int(SF_FORMAT_FLOAT), int(SF_FORMAT_PCM_24)})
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
