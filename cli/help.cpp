// The help text, kept as one table: each command's lines and the option
// groups it takes, so `vantrel help CMD` prints exactly the part of the full
// page that applies.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/delivery.h"
#include "cli/errors.h"
#include "cli/options.h"

namespace cli {
namespace {

struct CommandLines {
    const char* command;
    const char* text;
};
const CommandLines kCommands[] = {
    {"demo", R"(  demo [OUT-DIR]                 render a built-in source moving L -> C -> R -> S -> L,
                                 write its Lt/Rt WAV and a response plot (default ./vantrel-demo)
)"},
    {"encode", R"(  encode IN OUT                  encode a mono or stereo file to an Lt/Rt pair
                                 ('-' as IN reads standard input, as OUT writes standard output)
  encode IN... --out-dir D       several files, each to D/<its name>; --jobs N in parallel
  encode IN --layout LCRS OUT    a multichannel file, one channel per speaker feed
                                 (letters L C R S in channel order, '-' skips a channel)
  encode IN --layout 5.1 OUT     a 5.1 file (also 5.0, 7.1) in WAV order or by its channel
                                 mask, folded: surrounds to S at -3 dB each, LFE dropped
                                 unless --lfe DB adds it to L and R at that level
    --surround mono|sides        mono: every surround into one S (default); sides: each
                                 surround at 90 degrees into both outputs, 0.8718 into its
                                 own side and 0.4899 into the other, which a 5.1 decode
                                 steers back to Ls and Rs
  encode IN OUT --pad-path MOVES.csv
                                 a moving source: pad positions over time from a CSV file
)"},
    {"encode-stems", R"(  encode-stems L C R S OUT       one stem per speaker ('-' for none), outputs summed
)"},
    {"decode", R"(  decode IN OUT                  an Lt/Rt file through the decoder module to speaker feeds
                                 (WAV with its channel mask, FLAC, AIFF...)
)"},
    {"check", R"(  check FILE [--json]            peak, true peak, loudness (integrated, range, momentary and
                                 short-term maxima), correlation, mono and surround shares,
                                 the decoder's steering; warnings with their times (exit 1
                                 when there are any)
  check FILE --spec NAME         also pass or fail a loudness delivery standard (see
                                 below; exit 6 on a failure)
  check FILE --report R.html     also write a QC page: one self-contained HTML file
)"},
    {"info", R"(  info [--json]                  what the plug-in module reports (takes the options below)
)"},
    {"plot", R"(  plot OUT.png                   measured response of Lt and Rt per speaker position and at --pad
)"},
};

struct OptionGroup {
    std::vector<std::string> commands;
    const char* text;
};
const OptionGroup kGroups[] = {
    {{"encode", "encode-stems", "info", "plot"}, R"(Plug-in settings (encode, encode-stems, info, plot)
  --pad X,Y                      pan position, 0..1 each (0,0 left front; 0.5,1 surround)
  --level-l/-c/-r/-s/-lt/-rt DB  feed and output levels, -9.93 to +5.92 dB
  --surround-limit PCT           limit on the surround depth: 0 none .. 100 no surround
  --pan-law constant-power|linear
  --quadrature listed|precise    quadrature network: listed (default), the network's original
                                 fixed coefficients, tuned for 44.1 and 48 kHz; or precise,
                                 designed for each rate with its filters: S against C within
                                 1 degree of 90 from 100 Hz to 7 kHz
  --dither 0|8|12|16|20          dither word length (default: the output's, for PCM); 0 is
                                 None, which still adds the smallest amount, that of 20 bits
  --bypass                       pass the input through
  --program 0|1                  select a stored program first
  --param INDEX=VALUE            raw parameter value, as a host sends it; repeatable,
                                 applied in order after everything above
  --plugin PATH                  another VST module (default: vantrel.so beside vantrel)
  --block N                      frames per processing call (default 512)
)"},
    {{"encode"}, R"(Moving source (encode)
  --pad-path MOVES.csv           rows of time and pad position, instead of --pad: a header
                                 names the columns, time (seconds or hh:mm:ss.fff) or frame,
                                 x, y, and optionally surround-limit and level-l, level-c,
                                 level-r, level-s, level-lt, level-rt (dB); each row takes
                                 effect at its exact frame. With --out-dir, NAME.pad.csv
                                 beside an input NAME.wav moves that file
  --pad-motion hold|linear       between rows: keep each row's values, or glide from one
                                 row to the next (default linear)
)"},
    {{"check", "encode", "encode-stems"}, R"(Loudness delivery (check; encode and encode-stems with --loudness or --spec)
  --spec NAME                    one of these:
@STANDARDS@
  --target LUFS                  check: a custom target instead, with --tolerance LU
                                 (default 1) and --true-peak DBTP (default -1)
  --loudness LUFS                encode: as --target; a first pass measures the encoding,
                                 the second applies one gain before the encoder so that the
                                 output reads LUFS, the true peak kept under the ceiling
                                 (the summary says by how much it would go over, and what was
                                 delivered instead). Inputs must be files, not pipes
  --true-peak DBTP, --tolerance LU
                                 replace the ceiling or the tolerance of --spec too
  --report R.html                check: the QC page
)"},
    {{"encode", "encode-stems", "decode"}, R"(Output (encode, encode-stems; decode takes --format, --type, --quiet, --progress)
  --format float|pcm16|pcm24     sample format (default: the input's where possible, else float;
                                 a coded input, MP3, Vorbis, Opus, ADPCM or u-law, gives float,
                                 or pcm24 where the type holds no float); lossy output types
                                 are refused: they disturb the phase the decoder steers by
  --type wav|flac|aiff|caf|w64|rf64|au
                                 file type, instead of OUT's extension (default for '-': wav;
                                 a pipe takes wav, flac or au)
  --jobs N, --out-dir D          parallel files (each on its own instance and thread)
  --quiet                        no progress, no summary (and none of its measuring)
  --progress                     progress on stderr even when it is not a terminal
)"},
    {{"encode", "encode-stems", "decode"}, R"(Metadata (encode, encode-stems from the first stem, decode)
  --no-metadata                  write the audio only. Otherwise the input's bext (its time
                                 reference, UMID, coding history with a line for this run),
                                 iXML (track names renamed for the new channels), markers,
                                 LIST INFO and FLAC or AIFF tags, its channel mask and the
                                 chunks it holds beyond these go into every output type that
                                 can hold them; the summary lists what could not go
)"},
    {{"decode", "check"}, R"(Decoder (decode; check runs the active 4.0 decoder as it comes; for both, --plugin
names the decoder module, default vantrel-decoder.so beside vantrel)
  --mode passive|active          fixed matrix, or steered towards the dominant direction
                                 (default active)
  --layout 4.0|5.1|stereo|mono   L R C S; L R C LFE Ls Rs; Lt/Rt as they are; Lt+Rt at -6 dB
                                 (default 4.0)
  --delay MS                     surround delay, 0 to 30 ms (default 20)
  --param INDEX=VALUE            raw decoder parameter value, applied last
  --format, --type, --quiet, --progress
                                 as for encode; IN and OUT may be '-' (check FILE too)
)"},
    {{"plot"}, R"(Plot
  --rate HZ                      sample rate to measure at (default 44100)
)"},
};

const char* const kExitStatus = R"(Exit status: 0 done, 1 check found something to warn about (any other command:
an unexpected failure), 2 bad command line, 3 bad input audio, 4 plug-in module
failure, 5 output not written, 6 a loudness delivery not met (the file is
written), 130 interrupted. A failed run leaves no output file behind; an existing one is replaced only by a complete new one, which
keeps its mode (and owner, where allowed). A symbolic link at OUT is followed:
the file it names is replaced and the link stays. With OUT '-' the summary and
progress go to stderr; a failure there can only be reported, on stderr, with
a non-zero exit.
)";

// The delivery table's rows, as the help lists them.
std::string standardLines() {
    std::string standards;
    for (const DeliveryStandard& d : deliveryStandards()) {
        char line[200];
        std::snprintf(line, sizeof line, "    %-16s%s: %.1f LUFS +-%.1f LU, true peak <= %.1f dBTP", d.name.c_str(),
                      d.title.c_str(), d.target, d.tolerance, d.truePeak);
        standards += line;
        if (d.maxShortTerm) {
            std::snprintf(line, sizeof line, ", short-term <= %.1f LUFS", *d.maxShortTerm);
            standards += line;
        }
        standards += "\n";
    }
    return standards;
}

std::string withStandards(std::string text) {
    const std::string mark = "@STANDARDS@\n";
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), standardLines());
    return text;
}

}  // namespace

std::string usageText(const std::string& command) {
    std::string text;
    if (command.empty()) {
        text = "usage: vantrel COMMAND [options]\n       vantrel --help | --version | help COMMAND\n\nCommands\n";
        for (const auto& c : kCommands) text += c.text;
        for (const auto& g : kGroups) text += std::string("\n") + g.text;
        return withStandards(text + "\n" + kExitStatus);
    }
    for (const auto& c : kCommands)
        if (command == c.command) text += c.text;
    if (text.empty()) throw Error(kExitUsage, command + ": unknown command (see vantrel --help)");
    text = "usage: vantrel " + command + " [options]\n\n" + text;
    for (const auto& g : kGroups)
        for (const auto& name : g.commands)
            if (name == command) text += std::string("\n") + g.text;
    return withStandards(text + "\n" + kExitStatus);
}

}  // namespace cli
