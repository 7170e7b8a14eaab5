// What an output file is written as: its container and sample format, and
// the dither word that follows from them.
#pragma once

#include <string>

#include "cli/options.h"

namespace cli {

// The container (a libsndfile major format) of output path: type when given
// (from --type), WAV for "-", else from the name. Throws Error(kExitUsage)
// when the name says none; every command checks its output with this.
int outputContainer(const std::string& out, int type);

// The full libsndfile format for output path: the container of type (a
// libsndfile major format; 0: from the name, WAV for "-"), the requested
// sample format, or the input's where the container holds it, else float,
// else 24-bit. Coded input samples (MP3, ADPCM, u-law...) are never kept. Throws Error(kExitUsage) when the type is unknown or cannot
// hold it, or cannot be streamed to a pipe.
int resolveFormat(const std::string& out, int type, SampleFormat requested, int inFormat);

// Why the output's sample format is not the input's when none was asked
// for, for a note; "" when it is the input's.
std::string formatFallback(int inFormat, int outFormat, SampleFormat requested);

// The word length the dither follows for a libsndfile subtype, 0 for none.
int ditherBitsForFormat(int format);

}  // namespace cli
