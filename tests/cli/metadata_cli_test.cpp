// Metadata, coded inputs and the pad path through the real binary. Fixtures
// are made here (a broadcast WAV chunk by chunk; ffmpeg and sox for coded
// inputs); outputs are read by ffprobe, sndfile-info and chunks.py, never
// by the command line's own reader.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "frame/aeffect.h"
#include "model/parameters.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/reference_host.h"
#include "tests/cli/riff_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

// ---- a broadcast WAV, chunk by chunk -------------------------------------------

std::string field(const std::string& s, size_t width) {
    // resize both pads and cuts, so the result is exactly width bytes. The 12 letters of "picture
    // edit" in a width of 32 gain 20 NULs, which keeps the fields after it at their fixed offsets.
    std::string f = s;
    f.resize(width, '\0');
    return f;
}

// Comes to 1728000000 samples. The same number stands as text in kIxml and in the expected lines
// of the tests, so a change here has to be made there too.
const std::uint64_t kTenHours = 10ull * 3600 * 48000;  // 10:00:00:00 at 48 kHz
// The closing CRLF ends the history line, so a command that adds its own line can append it
// straight after. kOldHistory is this text as chunks.py prints it.
const char* const kHistory = "A=PCM,F=48000,W=24,M=stereo,T=picture edit export\r\n";
// The track names Boom and Lav are there to be replaced: an encode must come out with Lt and Rt
// instead, while scene and take pass through unchanged.
const char* const kIxml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION><PROJECT>Reel</PROJECT>"
    "<SCENE>12A</SCENE><TAKE>3</TAKE><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE>"
    "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>1728000000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>"
    "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
    "<NAME>Boom</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>"
    "<NAME>Lav</NAME></TRACK></TRACK_LIST></BWFXML>\n";

// 64 bytes in steps of 7 modulo 256: 06, 0D, 14, 1B and so on, the prefix that riffProbe looks
// for. No byte repeats and none is zero, so a shifted or cut copy cannot match.
std::string umid() {
    std::string u;
    for (int i = 0; i < 64; ++i) u += static_cast<char>(0x06 + 7 * i);
    return u;
}
// The unsigned loop variable matters: the identifier from umid() has bytes above 0x7F, which as a
// signed char would give a negative index into digits. 0x1B becomes "1b".
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (const unsigned char c : s) h += {digits[c >> 4], digits[c & 15]};
    return h;
}

// The fixed part is 602 bytes: 256 + 32 + 32 + 10 + 8 + 8 + 2 + 64 + 190. Date and time need no
// field() since they already fill their 10 and 8 bytes. The history follows with no fixed width,
// 51 bytes here, for 653 in all.
std::string bextBody(std::uint64_t timeReference) {
    return field("print master, reel 1", 256) + field("picture edit", 32) + field("PE-REEL1-0042", 32) +
           "2026-12-30" + "18:04:11" + le(timeReference, 8) + le(1, 2) + umid() + std::string(190, '\0') + kHistory;
}

// Cue points at frames 4800 ("slate") and 24000 ("line 12", a region of
// 9600 frames), with their labels.
std::string cueChunks() {
    // The body opens with the number of points, which must agree with the pairs in the loop below,
    // and then takes 24 bytes for each point.
    std::string cue = le(2, 4);
    // The frame goes in twice, as the point's position and as its offset within the data chunk;
    // the two zeros between them are the chunk and block starts.
    for (const auto& [id, at] : {std::make_pair(1, 4800), std::make_pair(2, 24000)})
        cue += le(id, 4) + le(at, 4) + "data" + le(0, 4) + le(0, 4) + le(at, 4);
    // The explicit lengths carry the closing NUL into the string, where a bare literal would stop
    // short of it. The ids tie each label to its cue point, and the ltxt body is 4 + 4 + 4 + 8 =
    // 20 bytes, the size the sndfile-info check expects.
    const std::string adtl = "adtl" + chunk("labl", le(1, 4) + std::string("slate\0", 6)) +
                             chunk("labl", le(2, 4) + std::string("line 12\0", 8)) +
                             chunk("ltxt", le(2, 4) + le(9600, 4) + "rgn " + le(0, 8));
    return chunk("cue ", cue) + chunk("LIST", adtl);
}

// The lengths 20 and 11 count the closing NUL. The 11 is odd, so this list also brings in RIFF's
// alignment to even sizes.
std::string infoChunk() {
    return chunk("LIST", "INFO" + chunk("INAM", std::string("Reel 1 print master\0", 20)) +
                             chunk("IART", std::string("Sound Dept\0", 11)));
}

// 24-bit stereo at 48 kHz, WAVE_FORMAT_EXTENSIBLE with the front pair's mask.
std::string extensibleFmt() {
    // The length has to be given because the bytes include NULs; built from the literal alone, the
    // string would end after its first byte.
    const std::string pcm("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    // A frame is 2 channels of 3 bytes, hence the 6 and the 48000 * 6 bytes a second. The 22
    // counts what follows it: 2 for the valid bits, 4 for the mask and 16 for the subformat. The
    // body is 40 bytes.
    return chunk("fmt ", le(0xFFFE, 2) + le(2, 2) + le(48000, 4) + le(48000 * 6, 4) + le(6, 2) + le(24, 2) + le(22, 2) +
                             le(24, 2) + le(0x3, 4) + pcm);
}

// Two samples a frame, interleaved. The arguments to noise are fixed, so separate calls can be
// compared with each other.
std::string audioChunk(long frames) {
    const std::vector<float> x = noise(static_cast<size_t>(frames) * 2, 99, 0.4f);
    std::string d;
    // The scale is 2^23 - 1, so full scale stays within 24 bits. Going through int32 before uint32
    // keeps the two's complement form for negative values: -0.5 rounds to -4194304, whose low
    // three bytes are 0xC00000.
    for (const float v : x) d += le(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 8388607.0))), 3);
    return chunk("data", d);
}

// The file from a picture edit that the tests carry through every command.
std::string broadcastWav() {
    // Cues, INFO and the last two chunks come after the audio, so a reader that stops at the data
    // chunk would miss them. One second of audio leaves room for both cue points and for the
    // region, which ends at frame 33600.
    return riffWave({extensibleFmt(), chunk("bext", bextBody(kTenHours)), chunk("iXML", kIxml),
                     chunk("xtra", std::string("kept as it came", 15)), audioChunk(48000), cueChunks(), infoChunk(),
                     chunk("levl", std::string(32, '\x10')), chunk("tail", "after the audio")});
}

// ---- independent readers --------------------------------------------------------

std::string shell(const std::string& command) {
    // Reads standard output to its end before pclose collects the exit status. A tool that fails
    // marks the test as failed but does not stop it, and what it printed is still returned. Its
    // standard error is not captured.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Single quotes keep spaces and other shell characters in a path literal. The path itself must
// hold no single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// chunks.py's lines for a file.
std::string chunks(const std::string& file) { return shell("python3 " CHUNKS_PY " " + quoted(file)); }
std::string ffprobe(const std::string& file) {
    // The flat form prints one key="value" line for each entry, with chapters numbered from 0, so
    // a plain substring search can name an exact entry.
    return shell("ffprobe -v error -show_format -show_chapters -show_streams -of flat " + quoted(file));
}
std::string sndfileInfo(const std::string& file) { return shell("sndfile-info " + quoted(file)); }

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
// The text argument is evaluated again for the message when the check fails. A call such as
// sndfileInfo passed straight in then runs its tool a second time, so callers with many checks
// keep the output in a variable.
#define EXPECT_HAS(text, what) EXPECT_TRUE(has(text, what)) << "no \"" << (what) << "\" in:\n" << (text)
#define EXPECT_LACKS(text, what) EXPECT_FALSE(has(text, what)) << "\"" << (what) << "\" in:\n" << (text)

// Reads a whole file as interleaved floats. A float holds any 24-bit PCM value exactly, so
// comparing two results bit by bit loses nothing. A file that does not open fails the test and
// gives an empty vector.
std::vector<float> samples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return {};
    std::vector<float> x(static_cast<size_t>(info.frames * info.channels));
    // Cut to the frames actually read, so a header that promises more than the file holds does not
    // leave zeros at the end to be compared.
    x.resize(static_cast<size_t>(sf_readf_float(f, x.data(), info.frames) * info.channels));
    sf_close(f);
    return x;
}

using MetadataCli = ScratchDir;

// ---- metadata through encode and decode ---------------------------------------

const std::string kOldHistory = "bext history A=PCM,F=48000,W=24,M=stereo,T=picture edit export\\r\\n";
// The doubled backslashes match chunks.py, which prints CR and LF as visible escapes. Joined to
// kOldHistory, this checks that the new line is added after the old one and does not replace it.
const std::string kEncodeLine = "A=PCM,F=48000,W=24,M=stereo,T=vantrel " VANTREL_PROJECT_VERSION " Lt/Rt matrix encode\\r\\n";

TEST_F(MetadataCli, ABroadcastFileKeepsItsMetadataThroughEncodeIntoEveryType) {
    spit(path("in.wav"), broadcastWav());
    // One output type with what three sources must show for it. An empty list means that source is
    // not checked for that type.
    struct Case {
        const char* out;
        std::vector<std::string> chunks;  // lines chunks.py must print
        std::vector<std::string> probe;   // ffprobe's
        std::vector<std::string> left;    // what the summary says was not kept
    };
    // The fmt line has to stay at index 0, because the W64 list below overwrites that entry. It
    // reads as format tag, channel count and channel mask.
    const std::vector<std::string> riff = {
        "fmt 0xfffe 2 0x3", "bext time_reference 1728000000", "bext originator picture edit",
        "bext originator_reference PE-REEL1-0042", "bext date 2026-12-30", "bext time 18:04:11",
        "bext umid " + hex(umid()), kOldHistory + kEncodeLine, "<SCENE>12A</SCENE><TAKE>3</TAKE>",
        "<TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
        "<NAME>Lt</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Rt</NAME>",
        "cue 1 4800", "cue 2 24000", "labl 1 slate", "labl 2 line 12", "ltxt 2 9600", "info INAM Reel 1 print master",
        "info IART Sound Dept", "raw xtra " + hex("kept as it came"), "raw tail " + hex("after the audio")};
    // ffprobe uses its own names: the originator appears as encoded_by, and cue ids 1 and 2 become
    // chapters 0 and 1. Only the first bytes of the identifier are compared here; chunks.py checks
    // it whole.
    const std::vector<std::string> riffProbe = {
        "format.tags.time_reference=\"1728000000\"", "format.tags.encoded_by=\"picture edit\"",
        "format.tags.umid=\"0x060D141B", "format.tags.title=\"Reel 1 print master\"",
        "format.tags.artist=\"Sound Dept\"", "chapters.chapter.0.start=4800", "chapters.chapter.0.tags.title=\"slate\"",
        "chapters.chapter.1.start=24000", "chapters.chapter.1.tags.title=\"line 12\"",
        "T=vantrel " VANTREL_PROJECT_VERSION " Lt/Rt matrix encode"};
    std::vector<std::string> w64 = riff;
    w64[0] = "fmt 0x1 2 -";  // libsndfile's W64 writer has no extensible header
    const std::vector<Case> cases = {
        // A peak envelope describes the input's samples: left out, and said so.
        {"out.wav", riff, riffProbe, {"'levl' (it describes the input's samples or channels)"}},
        {"out.rf64", riff, riffProbe, {}},
        {"out.w64", w64, {}, {"channel mask (W64 has no place for it)"}},
        {"out.aiff", {"mark 1 4800 slate", "mark 2 24000 line 12", "text NAME Reel 1 print master", "text AUTH Sound Dept"},
         {"format.tags.title=\"Reel 1 print master\""},
         {"bext (AIFF has no place for it)", "iXML (AIFF has no place for it)", "marker lengths (AIFF has no place for it)"}},
        {"out.flac",
         {"comment TIME_REFERENCE=1728000000", "comment ORIGINATOR=picture edit", "comment UMID=" + hex(umid()),
          "comment TITLE=Reel 1 print master", "comment ARTIST=Sound Dept", "comment CODING_HISTORY=A=PCM"},
         {"format.tags.TIME_REFERENCE=\"1728000000\"", "format.tags.TITLE=\"Reel 1 print master\""},
         {"iXML (FLAC has no place for it)", "2 markers (FLAC has no place for it)"}},
    };
    // Each type is encoded twice, with metadata and without. The first run must exit with 0 and
    // print nothing on standard error: what a format cannot hold is reported in the summary, not
    // as a warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Result r = vantrel({"encode", path("in.wav"), path(c.out)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_HAS(r.out, "  metadata  ");
        for (const auto& l : c.left) EXPECT_HAS(r.out, l);
        const std::string dump = chunks(path(c.out));
        for (const auto& line : c.chunks) EXPECT_HAS(dump, line);
        EXPECT_LACKS(dump, "<NAME>Boom</NAME>");
        EXPECT_LACKS(dump, "raw levl");
        const std::string probe = ffprobe(path(c.out));
        for (const auto& line : c.probe) EXPECT_HAS(probe, line);

        // The same samples as with no metadata, which has none of it.
        const Result bare = vantrel({"encode", path("in.wav"), path("bare-" + std::string(c.out)), "--no-metadata"});
        ASSERT_EQ(bare.code, 0) << bare.err;
        EXPECT_LACKS(bare.out, "metadata");
        // Carrying metadata must not touch the audio. Both files come from the same input and have
        // the same type, so any differing bit comes from the metadata path.
        EXPECT_TRUE(sameBits(samples(path(c.out)), samples(path("bare-" + std::string(c.out)))));
        const std::string none = chunks(path("bare-" + std::string(c.out)));
        // The newline before and the space after tie each word to the start of a line, so a word
        // that merely occurs inside another line does not count.
        for (const char* item : {"bext", "ixml", "cue", "mark", "info", "text", "comment", "raw"})
            EXPECT_LACKS(none, std::string("\n") + item + " ");
    }
    // BWF v2's loudness from what the summary measured; unknown unmeasured.
    const Result measured = vantrel({"encode", path("in.wav"), path("loud.wav")});
    // 12 is the length of the searched label with its spaces, so strtod starts at the number and
    // stops at the unit after it.
    const double lufs = std::strtod(measured.out.substr(measured.out.find("  loudness  ") + 12).c_str(), nullptr);
    const std::string loud = chunks(path("loud.wav"));
    // chunks.py prints the stored integer in hundredths, so -1830 stands for -18.30. This local
    // hides the helper field() for the rest of the test.
    const double field = std::strtod(loud.substr(loud.find("bext loudness ") + 14).c_str(), nullptr);
    // The margin covers a summary figure rounded to a tenth, which can be 0.05 off, plus a little
    // for the floating-point division.
    EXPECT_NEAR(field / 100, lufs, 0.051);
    EXPECT_LACKS(loud, "bext loudness 32767");
    // With --quiet there is no summary and so no measured loudness. All five loudness fields must
    // then hold 32767 and not a zero, which would read as a real value.
    ASSERT_EQ(vantrel({"encode", path("in.wav"), path("quiet.wav"), "--quiet"}).code, 0);
    EXPECT_HAS(chunks(path("quiet.wav")), "bext loudness 32767 32767 32767 32767 32767");
    // A second reader for the broadcast fields: libsndfile's own tools.
    const std::string bext = shell("sndfile-metadata-get --bext-originator --bext-orig-ref --bext-umid --bext-coding-hist "
                                   "--bext-loudness-value --str-title " + quoted(path("out.wav")));
    EXPECT_HAS(bext, "Loudness value         : -");
    EXPECT_HAS(bext, "picture edit");
    EXPECT_HAS(bext, "PE-REEL1-0042");
    EXPECT_HAS(bext, "T=vantrel " VANTREL_PROJECT_VERSION " Lt/Rt matrix encode");
    EXPECT_HAS(bext, "Reel 1 print master");
    for (const char* file : {"out.wav", "out.rf64"}) {
        // The 718 is 602 fixed bytes, 51 for the old history line and 65 for the new one. The new
        // line is 60 bytes plus the version, so this number holds for a version of five characters
        // and changes with its length.
        const std::string info = sndfileInfo(path(file));
        for (const char* line : {"Channel Mask  : 0x3 (L, R)", "bext : 718", "labl : 2 : line 12", "ltxt : 20",
                                 "INAM : Reel 1 print master", "iXML : 53"})
            EXPECT_HAS(info, line);
    }
    // A pipe's header goes to the audio reader: the summary says its metadata was not read.
    const std::string piped = broadcastWav();
    // Io holds a pointer to the bytes, so piped has to outlive the call that reads it.
    Io io;
    io.stdinBytes = &piped;
    const Result fromPipe = vantrel({"encode", "-", path("piped.wav")}, 0, false, io);
    ASSERT_EQ(fromPipe.code, 0) << fromPipe.err;
    EXPECT_HAS(fromPipe.out, "  not kept  the input's metadata (a pipe is read once, for its audio)");
    // Its RF64 reader skips cue points; its WAV reader shows them.
    EXPECT_HAS(sndfileInfo(path("out.wav")), "Cue ID :  2  Pos : 24000");
}

TEST_F(MetadataCli, DecodeCarriesItWithTheSpeakersNamesAndItsOwnHistoryLine) {
    spit(path("in.wav"), broadcastWav());
    // The same source goes through two carriers, broadcast chunks in the WAV and comments in the
    // FLAC, so the decodes below start from both forms.
    ASSERT_EQ(vantrel({"encode", path("in.wav"), path("ltrt.wav")}).code, 0);
    ASSERT_EQ(vantrel({"encode", path("in.wav"), path("ltrt.flac")}).code, 0);
    struct Case {
        const char* in;
        std::vector<std::string> options;
        const char* out;
        std::vector<std::string> chunks;
    };
    // No case sets a mode, so the word "active" here also checks the default. The layout name
    // follows it at the end of the line.
    const std::string decodeLine = "T=vantrel " VANTREL_PROJECT_VERSION " Lt/Rt matrix decode, active ";
    // Mask 0x107 is left, right, centre and back centre: 0x1 + 0x2 + 0x4 + 0x100, matching the
    // four channels. The first case also checks that the decode line comes third in the history,
    // and that the loudness of the encoded file is not passed on as that of the decoded one.
    const std::vector<Case> cases = {
        {"ltrt.wav", {}, "d40.wav",
         {"fmt 0xfffe 4 0x107", "bext time_reference 1728000000", kOldHistory + kEncodeLine + "A=PCM,F=48000,W=24,M=multichannel,"
          + decodeLine + "4.0\\r\\n", "<TRACK_COUNT>4</TRACK_COUNT>", "<NAME>L</NAME>", "<NAME>S</NAME>", "cue 2 24000",
          "labl 1 slate", "ltxt 2 9600", "info IART Sound Dept", "raw tail " + hex("after the audio"),
          "bext loudness 32767 32767 32767 32767 32767"}},
        {"ltrt.wav", {"--layout", "stereo"}, "dst.rf64", {"fmt 0xfffe 2 0x3", "M=stereo," + decodeLine + "stereo"}},
        // From FLAC's comments back into a broadcast extension.
        {"ltrt.flac", {}, "dflac.wav", {"bext time_reference 1728000000", "bext originator picture edit", "info INAM Reel 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = {"decode", path(c.in), path(c.out)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // 1728000000 samples at 48000 a second are 36000 seconds. The FLAC case must print the
        // same line, so its comments are read back into the same fields as a bext chunk.
        EXPECT_HAS(r.out, "  metadata  bext (time reference 10:00:00.000)");
        const std::string dump = chunks(path(c.out));
        for (const auto& line : c.chunks) EXPECT_HAS(dump, line);
    }
    const std::string probe = ffprobe(path("d40.wav"));
    EXPECT_HAS(probe, "format.tags.time_reference=\"1728000000\"");
    EXPECT_HAS(probe, "chapters.chapter.1.tags.title=\"line 12\"");
    EXPECT_HAS(sndfileInfo(path("d40.wav")), "Channel Mask  : 0x107");
}

TEST_F(MetadataCli, StemsTakeTheFirstStemsAndOtherWritersFilesCarryToo) {
    spit(path("c.wav"), broadcastWav());
    // AIFF's markers and text chunks, as this encode writes them, back into a WAV.
    ASSERT_EQ(vantrel({"encode", path("c.wav"), path("c.aiff")}).code, 0);
    // ffmpeg's broadcast extension, sox's FLAC comment, ffmpeg's FLAC tags.
    shell("ffmpeg -v error -f lavfi -i sine=300:d=0.5 -ar 48000 -ac 2 -c:a pcm_s24le -write_bext 1 -metadata "
          "time_reference=1728000000 -metadata originator=NLE -metadata coding_history=A=PCM,F=48000 " +
          quoted(path("ff.wav")));
    // This file is the second stem and has none of the broadcast fields, so what the stems output
    // shows must come from c.wav.
    shell("sox -n -r 48000 -c 2 -b 16 " + quoted(path("sox.wav")) + " synth 1 sine 500 vol 0.5");
    shell("sox -n -r 48000 -c 2 -b 16 --comment 'mixed by sox' " + quoted(path("sox.flac")) + " synth 1 sine 500 vol 0.5");
    // 86400000 samples at 48 kHz are half an hour, a value no other fixture uses, so it cannot
    // have come from the broadcast WAV.
    shell("ffmpeg -v error -f lavfi -i sine=300:d=0.5 -ar 48000 -ac 2 -metadata TITLE=Reel -metadata "
          "TIME_REFERENCE=86400000 " + quoted(path("ff.flac")));
    struct Case {
        std::vector<std::string> args;
        const char* out;
        std::vector<std::string> probe;
    };
    // The history given to ffmpeg has no line end of its own, yet the expected text has CRLF
    // between the two lines: encode must close an open line before it adds one.
    const std::vector<Case> cases = {
        {{"encode-stems", "-", path("c.wav"), path("sox.wav"), "-"}, "stems.wav",
         {"format.tags.time_reference=\"1728000000\"", "chapters.chapter.0.tags.title=\"slate\""}},
        {{"encode", path("ff.wav")}, "ff-out.wav",
         {"format.tags.time_reference=\"1728000000\"", "format.tags.encoded_by=\"NLE\"",
          "A=PCM,F=48000\\r\\nA=PCM,F=48000,W=24,M=stereo,T=vantrel"}},
        {{"encode", path("sox.flac")}, "sox-out.wav", {"format.tags.comment=\"mixed by sox\""}},
        {{"encode", path("ff.flac")}, "ff-flac.wav", {"format.tags.time_reference=\"86400000\"", "format.tags.title=\"Reel\""}},
        {{"decode", path("c.aiff")}, "from-aiff.wav",
         {"chapters.chapter.0.start=4800", "chapters.chapter.1.tags.title=\"line 12\"", "format.tags.artist=\"Sound Dept\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // The output path is the last argument in each of these commands, so the cases can leave
        // it out and have it added here.
        std::vector<std::string> args = c.args;
        args.push_back(path(c.out));
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string probe = ffprobe(path(c.out));
        for (const auto& line : c.probe) EXPECT_HAS(probe, line);
    }
}

// A broadcast WAV with one fault in its metadata: it is named, left out,
// and everything else kept, the audio as it is without any metadata.
TEST_F(MetadataCli, BadMetadataIsAWarningAndTheAudioIsKept) {
    // 4800 frames are enough here, and they set the bound that the cue point at 999999 oversteps.
    const std::string fmt = extensibleFmt(), audio = audioChunk(4800), info = infoChunk();
    // One point with id 7. The 8 zero bytes cover the chunk start and the block start together,
    // giving the same 24-byte layout as in cueChunks.
    std::string pastEnd = le(1, 4) + le(7, 4) + le(999999, 4) + "data" + le(0, 8) + le(999999, 4);
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        const char* warning;
    };
    // The 300 bytes fall short of the 602 that a bext chunk needs before its history. The
    // oversized chunk claims 90000 bytes for a body of 653 and stands last, so its false size
    // cannot swallow a good chunk.
    const std::vector<Case> cases = {
        {"a bext too short for its fields", {fmt, chunk("bext", std::string(300, 'b')), info, audio}, "the bext chunk holds 300 bytes"},
        {"a bext whose size runs past the file", {fmt, info, audio, chunk("bext", bextBody(kTenHours), 90000)}, "'bext' at byte"},
        {"a cue point past the end", {fmt, info, audio, chunk("cue ", pastEnd)}, "cue point 7 at frame 999999 lies past the end"},
        {"iXML that is not XML", {fmt, chunk("iXML", "<BWFXML><SCENE>1</TAKE>"), info, audio}, "the iXML chunk is not well-formed XML"},
    };
    // Each fault must leave the exit status at 0 and name the input file in the warning. The INFO
    // list is sound in every case and has to survive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(path("in.wav"), riffWave(c.chunks));
        const Result r = vantrel({"encode", path("in.wav"), path("out.wav")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_HAS(r.err, "vantrel: warning: " + path("in.wav") + ": " + c.warning);
        ASSERT_EQ(vantrel({"encode", path("in.wav"), path("bare.wav"), "--no-metadata"}).code, 0);
        EXPECT_TRUE(sameBits(samples(path("out.wav")), samples(path("bare.wav"))));
        EXPECT_EQ(samples(path("out.wav")).size(), 4800u * 2);
        const std::string dump = chunks(path("out.wav"));
        EXPECT_HAS(dump, "info INAM Reel 1 print master");
        // No case has a second, sound chunk of these three kinds, so all must be missing. This
        // also means that encode does not make up a fresh bext when the one it read was dropped.
        for (const char* gone : {"bext ", "ixml ", "cue "}) EXPECT_LACKS(dump, std::string("\n") + gone);
        // Decode has to give the same warning for the same file, here with a FLAC output.
        const Result d = vantrel({"decode", path("in.wav"), path("out.flac")});
        ASSERT_EQ(d.code, 0) << d.err;
        EXPECT_HAS(d.err, c.warning);
    }
}

// ---- coded inputs, lossy outputs ------------------------------------------------

TEST_F(MetadataCli, CodedInputsDecodeToTheDefaultWord) {
    struct Case {
        const char* file;
        std::string make;
        const char* coding;
    };
    const std::string sine = "ffmpeg -v error -f lavfi -i sine=440:d=1 -ar 48000 -ac 2 ";
    const std::vector<Case> cases = {
        {"in.mp3", sine + "-c:a libmp3lame -b:a 192k", "MP3"},
        {"in.ogg", sine + "-c:a libvorbis", "Vorbis"},
        {"in.opus", sine + "-c:a libopus", "Opus"},
        {"ulaw.wav", "sox -n -r 48000 -c 2 -e u-law", "u-law"},
        {"ima.wav", "sox -n -r 48000 -c 2 -e ima-adpcm", "IMA ADPCM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The two tools want their arguments in a different order: sox takes its effects after the
        // output file, so synth is added behind the name, while the ffmpeg commands end with it.
        const bool sox = c.make.rfind("sox", 0) == 0;
        shell(c.make + " " + quoted(path(c.file)) + (sox ? " synth 1 sine 440" : ""));
        // WAV can hold floats and FLAC cannot, so the fallback differs with the output: float for
        // the first, 24-bit integers for the second.
        for (const auto& [out, format] : {std::make_pair("out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT),
                                          std::make_pair("out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24)}) {
            SCOPED_TRACE(out);
            const Result r = vantrel({"encode", path(c.file), path(out)});
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_HAS(r.err, std::string("note: ") + path(c.file) + ": its " + c.coding + " samples cannot go into this output");
            // The format is compared whole, container and sample type together, so a file of the
            // right type with the wrong word still fails.
            SF_INFO info{};
            SNDFILE* f = sf_open(path(out).c_str(), SFM_READ, &info);
            ASSERT_NE(f, nullptr);
            sf_close(f);
            EXPECT_EQ(info.format, format);
            EXPECT_NEAR(static_cast<double>(info.frames), 48000.0, 2000.0);  // coders pad their frames
        }
    }
    // A word asked for is no fallback: no note.
    EXPECT_EQ(vantrel({"encode", path("in.mp3"), path("f.wav"), "--format", "pcm16"}).err, "");
}

TEST_F(MetadataCli, LossyOutputsAreRefusedWithTheirReason) {
    spit(path("in.wav"), broadcastWav());
    // The upper-case name checks that the extension is matched without regard to case.
    for (const char* out : {"out.mp3", "out.ogg", "out.opus", "OUT.MP3"}) {
        const Result r = vantrel({"encode", path("in.wav"), path(out)});
        EXPECT_EQ(r.code, 2) << out;
        EXPECT_HAS(r.err, "lossy output is refused: its coding disturbs the phase between Lt and Rt");
        // The refusal must come before the output is opened, or an empty file would be left
        // behind.
        EXPECT_FALSE(fs::exists(path(out)));
    }
}

// ---- the pad path ----------------------------------------------------------------

// Four rows, the times in each notation, at frames off the block grid.
const char* const kFourRows =
    "time,x,y,level-s\n"
    "0.25,0.1,0.2,0\n"
    "00:00:00.500,0.9,0.3,-6\n"
    "0.6875,0.5,1,3\n"
    "00:00:01.000,0,0,-2.5\n";
// The times of kFourRows at 48 kHz, for example 0.6875 * 48000 = 33000. These two tables repeat
// the CSV by hand, so a change to a row has to be made in both places.
const long kRowFrames[4] = {12000, 24000, 33000, 48000};
const double kRowValues[4][3] = {{0.1, 0.2, 0}, {0.9, 0.3, -6}, {0.5, 1, 3}, {0, 0, -2.5}};

// The table gives the level in decibels while the host parameter takes its own scale, so it is
// converted here, after any interpolation. The narrowing to float also waits until this point.
std::vector<std::pair<int, float>> rowValues(const double v[3]) {
    return {{model::kPadX, static_cast<float>(v[0])},
            {model::kPadY, static_cast<float>(v[1])},
            {model::kLevelS, model::levelValueForDb(static_cast<float>(v[2]))}};
}

// What a host's automation lane sends: hold, each row at its frame; linear,
// the line between rows at every block's start and at each row.
Automation automationFor(bool linear, long frames, int block) {
    // The first row's values are set from frame 0 as well, so the first 12000 frames play with
    // them and not with the defaults.
    Automation a;
    a[0] = rowValues(kRowValues[0]);
    for (int k = 0; k < 4; ++k) a[kRowFrames[k]] = rowValues(kRowValues[k]);
    if (!linear) return a;
    for (long f = 0; f < frames; f += block) {
        // A block can need more than one point: the block at 11776 holds the row at 12000, so it
        // gets both frames. The strict comparison with f avoids a second entry for a row that
        // falls on a block start.
        std::vector<long> starts = {f};
        for (const long r : kRowFrames)
            if (r > f && r < f + block) starts.push_back(r);
        // For each frame, k ends as the last row at or before it, and stays 0 ahead of the first
        // row.
        for (const long s : starts) {
            int k = 0;
            while (k < 3 && kRowFrames[k + 1] <= s) ++k;
            double v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = kRowValues[k][c];
                // Outside the rows the nearest row's values are held. The upper bound also keeps k
                // + 1 inside the tables, since k is 3 from the last row on.
                if (s > kRowFrames[0] && s < kRowFrames[3]) {
                    // At frame 24064, k is 1 and u is 64 / 9000, about 0.0071, so the level goes
                    // from -6 to about -5.94 dB. On a row's own frame u is 0 and the row's values
                    // come out exactly.
                    const double u = static_cast<double>(s - kRowFrames[k]) / static_cast<double>(kRowFrames[k + 1] - kRowFrames[k]);
                    v[c] = kRowValues[k][c] + (kRowValues[k + 1][c] - kRowValues[k][c]) * u;
                }
            }
            a[s] = rowValues(v);
        }
    }
    return a;
}

TEST_F(MetadataCli, APadPathRendersAsAHostSettingItsRowsAtTheirFrames) {
    const int rate = 48000, block = 512;
    // 72077 is 140 blocks of 512 and 397 frames more, so the last block is a short one. The path
    // ends at 48000, which also covers the hold after the last row.
    const long frames = 72077;
    const std::vector<float> x = noise(static_cast<size_t>(frames), 5, 0.3f);
    {
        // Float samples in the file mean that the command line reads the very values handed to the
        // reference host; an integer format would round them and spoil the bit comparison.
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path("in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_writef_float(f, x.data(), frames);
        sf_close(f);
    }
    spit(path("moves.csv"), kFourRows);
    std::vector<float> renders[2];
    for (const bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear" : "hold");
        const Result r = vantrel({"encode", path("in.wav"), path("out.wav"), "--pad-path", path("moves.csv"),
                                  "--pad-motion", linear ? "linear" : "hold", "--block", std::to_string(block)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_HAS(r.out, std::string("  pad path  ") + path("moves.csv") + ", 4 rows, " + (linear ? "linear" : "held"));
        renders[linear] = samples(path("out.wav"));
        // The reference gets the same block size as the command line, because the linear
        // automation is laid out by block.
        const std::vector<float> ref = referenceRender(x, 1, rate, block, -1, {}, automationFor(linear, frames, block));
        EXPECT_TRUE(sameBits(renders[linear], ref)) << "the command line and the host differ";
    }
    // Guards the two checks above: if --pad-motion had no effect on the output, this would show
    // it.
    EXPECT_FALSE(sameBits(renders[0], renders[1])) << "hold and linear render alike";
    // The default is linear.
    ASSERT_EQ(vantrel({"encode", path("in.wav"), path("default.wav"), "--pad-path", path("moves.csv")}).code, 0);
    // Neither the motion nor the block size is given in this run, so the defaults for both must
    // lead to the same bits.
    EXPECT_TRUE(sameBits(samples(path("default.wav")), renders[1]));
}

TEST_F(MetadataCli, ABatchMovesEachFileAsItsSidecarSays) {
    fs::create_directory(path("in"));
    spit(path("in/a.wav"), broadcastWav());
    spit(path("in/b.wav"), broadcastWav());
    // The sidecar is found by name, a.wav with a.pad.csv beside it. b.wav has none and must render
    // as if no path existed.
    spit(path("in/a.pad.csv"), kFourRows);
    const Result r = vantrel({"encode", path("in/a.wav"), path("in/b.wav"), "--out-dir", path("out"), "--jobs", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_HAS(r.out, "  pad path  " + path("in/a.pad.csv") + ", 4 rows, linear");
    // Single runs serve as the reference: the batch, with its two jobs, must give the same bits as
    // each file encoded alone.
    ASSERT_EQ(vantrel({"encode", path("in/a.wav"), path("a1.wav"), "--pad-path", path("in/a.pad.csv")}).code, 0);
    ASSERT_EQ(vantrel({"encode", path("in/b.wav"), path("b1.wav")}).code, 0);
    EXPECT_TRUE(sameBits(samples(path("out/a.wav")), samples(path("a1.wav"))));
    EXPECT_TRUE(sameBits(samples(path("out/b.wav")), samples(path("b1.wav"))));
    // Both inputs are identical, so a difference between the outputs can come only from the
    // sidecar.
    EXPECT_FALSE(sameBits(samples(path("out/a.wav")), samples(path("out/b.wav"))));
}

TEST_F(MetadataCli, ABadRowIsNamedAndNothingIsWritten) {
    spit(path("in.wav"), broadcastWav());
    spit(path("bad.csv"), "time,x,y\n0,0,0\n0.5,0.4,high\n");
    Result r = vantrel({"encode", path("in.wav"), path("out.wav"), "--pad-path", path("bad.csv")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vantrel: " + path("bad.csv") + ": line 3, column 3: y: 'high' is not a number\n");
    EXPECT_FALSE(fs::exists(path("out.wav")));
    // In a batch, one bad sidecar stops every file.
    fs::create_directory(path("out"));
    // a.wav comes first and has nothing wrong with it. The output directory must still be empty
    // afterwards, so the sidecars have to be checked before the first file is written.
    spit(path("a.wav"), broadcastWav());
    spit(path("b.pad.csv"), "frame,x\n");
    fs::copy_file(path("in.wav"), path("b.wav"));
    r = vantrel({"encode", path("a.wav"), path("b.wav"), "--out-dir", path("out")});
    EXPECT_EQ(r.code, 2);
    EXPECT_HAS(r.err, path("b.pad.csv") + ": line 1: the header must name the x and y columns");
    EXPECT_TRUE(fs::is_empty(path("out")));
    // bad.csv still has its faulty row, so the clash between the two options must be reported even
    // when the file itself would fail.
    r = vantrel({"encode", path("in.wav"), path("out.wav"), "--pad-path", path("bad.csv"), "--pad", "0.5,0.5"});
    EXPECT_EQ(r.code, 2);
    EXPECT_HAS(r.err, "--pad-path: takes the place of --pad");
}

// ---- help --------------------------------------------------------------------------

TEST(Help, EachCommandHasItsOwnPage) {
    // The full help text, kept to compare its length with the page for each command.
    const std::string full = vantrel({"--help"}).out;
    struct Case {
        std::vector<std::string> args;
        // Text the page must show, and text that belongs to other commands and must not leak into
        // it.
        std::vector<const char*> has, lacks;
    };
    const std::vector<Case> cases = {
        {{"encode", "--help"}, {"usage: vantrel encode", "--pad-path", "--no-metadata", "--pad X,Y"}, {"--mode", "--rate HZ", "encode-stems L"}},
        {{"help", "decode"}, {"usage: vantrel decode", "--mode passive|active", "--no-metadata"}, {"--pad-path", "--pad X,Y"}},
        {{"help", "check"}, {"check FILE", "--mode"}, {"--no-metadata", "--pad X,Y"}},
        {{"plot", "-h"}, {"plot OUT.png", "--rate HZ", "--pad X,Y"}, {"--mode", "decode IN"}},
        {{"help"}, {"Commands", "demo [OUT-DIR]", "encode-stems", "--pad-path", "--mode"}, {}},
    };
    for (const Case& c : cases) {
        const Result r = vantrel(c.args);
        // The modulo keeps the index in range: with one argument, 1 % 1 is 0 and the first word is
        // shown twice.
        SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
        EXPECT_EQ(r.code, 0);
        for (const char* h : c.has) EXPECT_HAS(r.out, h);
        for (const char* l : c.lacks) EXPECT_LACKS(r.out, l);
        EXPECT_HAS(r.out, "Exit status: 0 done, 1 check found something to warn about");
        // The case with a single argument is plain help, which prints the full text, so it is left
        // out of the size check.
        if (c.args.size() > 1) {
            EXPECT_LT(r.out.size(), full.size());
        }
    }
    const Result r = vantrel({"help", "mix"});
    // An unknown name is a usage error with status 2, unlike the pages above, which exit with 0.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vantrel: mix: unknown command (see vantrel --help)\n");
}

}  // namespace

