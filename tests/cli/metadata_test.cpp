// The metadata model and the pad path on their own: each container written
// and read back (the audio read by libsndfile after the metadata went in),
// hostile chunks, and the CSV path's rows and faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/errors.h"
#include "cli/metadata.h"
#include "cli/metadata_file.h"
#include "cli/pad_path.h"
#include "model/parameters.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/riff_fixture.h"

namespace {

using namespace cli;
using clitest::chunk;
using clitest::le;

// Fills a repeating sawtooth of 200 steps, from -100/128 = -0.78125 up to 99/128 = 0.7734375, so
// no sample reaches full scale. A sample that is lost, repeated or shifted shows up in a
// comparison.
std::vector<float> ramp(size_t n) {
    std::vector<float> x(n);
    // The index is cast to int before 100 is taken off. In size_t the first half of each cycle
    // would wrap round to huge positive values.
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 128.0f;
    return x;
}

// Takes interleaved samples, so the frame count is the sample count over the channels. It returns
// void because ASSERT_NE needs that. A failed open leaves this helper only, and the calling test
// runs on.
void writeAudio(const std::string& path, int format, int channels, const std::vector<float>& x) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()) / channels);
    // Closing finishes the header and flushes the file, which must happen before anything else
    // opens the path.
    sf_close(f);
}

// The caller must pass a zeroed SF_INFO, since libsndfile looks at its format field when opening
// for reading. On return info holds what the header says, and callers use its frame count
// afterwards. A failed open is recorded as a test failure and gives an empty vector.
std::vector<float> readAudio(const std::string& path, SF_INFO& info) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return {};
    std::vector<float> x(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, x.data(), info.frames);
    sf_close(f);
    return x;
}

// Builds the set that the container, rewrite and rate tests start from. The values are chosen so
// that a field cut short, swapped or left at a default no longer matches.
Metadata fullMetadata() {
    Metadata m;
    Bext b;
    b.description = "scene 12 take 3";
    b.originator = "picture edit";
    b.originatorReference = "REF-0042";
    b.originationDate = "2026-12-31";
    b.originationTime = "23:59:58";
    // Ten hours counted in samples at 48 kHz, 1,728,000,000. The rate test depends on this being a
    // whole number of seconds.
    b.timeReference = 10ull * 3600 * 48000;
    b.version = 1;
    // Gives 1, 4, 7 up to 190 for the last byte: all different, none zero and none too large for a
    // byte.
    for (int i = 0; i < 64; ++i) b.umid[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 3 + 1);
    b.codingHistory = "A=PCM,F=48000,W=24,M=stereo,T=recorder\r\n";
    m.bext = b;
    m.ixml = "<?xml version=\"1.0\"?><BWFXML><SCENE>12</SCENE><TAKE>3</TAKE><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
             "<TRACK><NAME>boom</NAME></TRACK><TRACK><NAME>lav</NAME></TRACK></TRACK_LIST></BWFXML>";
    // The first marker has no length and the second runs from frame 1500 to 1900, so both a point
    // and a region are covered.
    m.markers = {{1, 100, 0, "slate", ""}, {2, 1500, 400, "line", "a note"}};
    m.tags = {{"TITLE", "The Title"}, {"ARTIST", "Someone"}};
    // The explicit length of 11 keeps the zero byte and the one after it in the body, where a
    // plain literal would stop at the zero. The size is also odd, which brings in chunk padding.
    // The last member says whether the chunk follows the audio.
    m.chunks = {{"xtra", std::string("xtra body\0\x01", 11), false}, {"umid", "after!", true}};
    return m;
}

using Metadata_ = clitest::ScratchDir;

// Each type with what it holds of the full set, written into a file
// libsndfile made and read back.
TEST_F(Metadata_, EachTypeKeepsWhatItCanHoldAndItsAudio) {
    // The flags say what must come back from a file of this format. The lengths flag is apart from
    // markers because a format may keep a marker's position and lose its extent, and tags counts
    // how many of the two in the set survive.
    struct Case {
        int format;
        bool bext, ixml, markers, lengths, chunks;
        size_t tags;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, true, true, true, true, 2},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, true, true, true, true, 2},  // odd-sized chunks padded
        {SF_FORMAT_RF64 | SF_FORMAT_FLOAT, true, true, true, true, true, 2},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_24, true, true, true, true, true, 2},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false, false, true, false, false, 2},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true, false, false, false, false, 2},
    };
    const Metadata m = fullMetadata();
    // 3001 stereo frames, so both markers lie inside the audio. At 24 bits that is 18006 bytes,
    // not a multiple of the eight to which W64 aligns its chunks.
    const std::vector<float> audio = ramp(2 * 3001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string file = path("out");
        writeAudio(file, c.format, 2, audio);
        SF_INFO before{};
        // The reference is the audio as read back before any metadata goes in, not the ramp
        // itself. Rounding to 16 or 24 bits is then in both sides, and the comparison can ask for
        // equal bits.
        const std::vector<float> written = readAudio(file, before);
        // writeMetadata works on the finished file through a descriptor, so the file is opened for
        // reading and writing without truncation, and only after libsndfile has closed it.
        const int fd = open(file.c_str(), O_RDWR);
        writeMetadata(fd, c.format, m);
        close(fd);
        SF_INFO after{};
        // This call also fills after, whose frame count the next check and readMetadata rely on,
        // so it has to come first.
        EXPECT_TRUE(clitest::sameBits(readAudio(file, after), written)) << "the audio moved or changed";
        EXPECT_EQ(after.frames, before.frames);

        const Metadata back = readMetadata(file, c.format, after.frames);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(back.problems.empty()) << back.problems.front();
        // An ASSERT, because the checks below dereference the optional.
        ASSERT_EQ(back.bext.has_value(), c.bext);
        if (c.bext) {
            EXPECT_EQ(back.bext->timeReference, m.bext->timeReference);
            EXPECT_EQ(back.bext->originator, m.bext->originator);
            EXPECT_EQ(back.bext->originatorReference, m.bext->originatorReference);
            EXPECT_EQ(back.bext->originationDate, m.bext->originationDate);
            EXPECT_EQ(back.bext->umid, m.bext->umid);
            EXPECT_EQ(back.bext->codingHistory, m.bext->codingHistory);
        }
        EXPECT_EQ(back.ixml.has_value(), c.ixml);
        if (c.ixml) {
            EXPECT_EQ(*back.ixml, *m.ixml);
        }
        ASSERT_EQ(back.markers.size(), c.markers ? 2u : 0u);
        if (c.markers) {
            EXPECT_EQ(back.markers[1].position, 1500u);
            EXPECT_EQ(back.markers[1].label, "line");
            // A format without lengths must give the region back as a plain point, with length 0.
            EXPECT_EQ(back.markers[1].length, c.lengths ? 400u : 0u);
        }
        size_t tags = 0;
        // Counts exact matches instead of comparing the lists, so the order of the tags, or
        // further ones read from the file, make no difference.
        for (const Tag& t : back.tags) tags += (t.key == "TITLE" && t.value == "The Title") || (t.key == "ARTIST" && t.value == "Someone");
        EXPECT_EQ(tags, c.tags);
        ASSERT_EQ(back.chunks.size(), c.chunks ? 2u : 0u);
        if (c.chunks) {
            EXPECT_EQ(back.chunks[0].id, "xtra");
            // RF64 keeps an odd chunk's pad byte inside it (see writeRiff).
            EXPECT_EQ(back.chunks[0].body.substr(0, 11), m.chunks[0].body);
            EXPECT_FALSE(back.chunks[0].afterAudio);
            // W64 puts them all first (see writeRiff).
            EXPECT_EQ(back.chunks[1].afterAudio, (c.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_W64);
        }
        // The summary's account: all of it either carried or said to be left.
        const Carriage carriage = describeCarriage(m, c.format, 48000);
        EXPECT_FALSE(carriage.carried.empty());
        if (!c.ixml) {
            bool said = false;
            // A line counts only if it starts with iXML; a mention further along does not.
            for (const auto& l : carriage.left) said |= l.find("iXML") == 0;
            EXPECT_TRUE(said) << "iXML left out without a word";
        }
    }
}

// A 16-bit mono WAV at 48 kHz holding chunks.
std::string wave(const std::vector<std::string>& chunks) {
    // The format chunk goes first, ahead of the audio it describes. Its fields are PCM, 1 channel,
    // 48000 Hz, 48000 * 2 = 96000 bytes a second, 2 bytes a frame and 16 bits.
    std::vector<std::string> all = {chunk("fmt ", le(1, 2) + le(1, 2) + le(48000, 4) + le(96000, 4) + le(2, 2) + le(16, 2))};
    all.insert(all.end(), chunks.begin(), chunks.end());
    return clitest::riffWave(all);
}
std::string u32(std::uint32_t v) { return le(v, 4); }

TEST_F(Metadata_, HostileChunksAreLeftOutWithAWordAndTheRestKept) {
    // 200 bytes at 2 bytes a frame; the 100 given to readMetadata below must agree with this, as
    // it decides which cue points lie past the end.
    const std::string audio = chunk("data", std::string(200, '\0'));  // 100 frames
    // The tag's text is stored with its closing zero, five bytes in all, and must be read back as
    // the four letters alone. It is the good chunk in each case, showing that a fault elsewhere
    // does not stop the reading.
    const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("kept\0", 5)));
    // Two cue points of six four-byte fields each, at frames 10 and 5000. With 100 frames of audio
    // the first is kept and the second dropped, hence one marker and one problem.
    const std::string cue = chunk("cue ", u32(2) + u32(1) + u32(10) + "data" + u32(0) + u32(0) + u32(10) + u32(2) +
                                              u32(5000) + "data" + u32(0) + u32(0) + u32(5000));
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        const char* problem;
        size_t markers;
    };
    // Each case has one fault. The short bext has 100 bytes where the fixed part alone takes 602;
    // the lying cue claims 9 points, 4 + 9 * 24 = 220 bytes, but holds 28; the last chunk declares
    // 100000 bytes over a body of 50, and stands at the end so that the good chunks come before
    // it.
    const Case cases[] = {
        {"bext too short", {chunk("bext", std::string(100, 'x')), info, audio}, "bext", 0},
        {"iXML not XML", {chunk("iXML", "<BWFXML><SCENE>1</BWFXML>"), info, audio}, "iXML", 0},
        {"a cue point past the end", {info, audio, cue}, "past the end", 1},
        {"a cue count that lies", {info, audio, chunk("cue ", u32(9) + std::string(24, '\0'))}, "cue", 0},
        {"a size past the end of the file", {info, audio, chunk("bext", std::string(50, 'x'), 100000)}, "bext", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clitest::spit(path("in.wav"), wave(c.chunks));
        const Metadata m = readMetadata(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100);
        // Exactly one problem, so a bad chunk is reported once and the good ones cause no noise.
        ASSERT_EQ(m.problems.size(), 1u);
        EXPECT_NE(m.problems[0].find(c.problem), std::string::npos) << m.problems[0];
        EXPECT_FALSE(m.bext);
        EXPECT_FALSE(m.ixml);
        EXPECT_EQ(m.markers.size(), c.markers);
        ASSERT_EQ(m.tags.size(), 1u);
        EXPECT_EQ(m.tags[0].value, "kept");
    }
}

TEST(MetadataFields, XmlIsCheckedForItsShapeOnly) {
    // Markup inside comments and CDATA does not count as tags. Crossed or unclosed elements, a
    // second root, text ahead of the root and empty input are all refused.
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.0\"?>\n<BWFXML><A>1</A><B x=\"2\"/></BWFXML>\n", true},
        {"<BWFXML><!-- note <A> --><![CDATA[<not a tag>]]></BWFXML>", true},
        {"<BWFXML><A>1</B></BWFXML>", false},
        {"<BWFXML><A>1</A>", false},
        {"<A/><B/>", false},
        {"text <A/>", false},
        {"", false},
        {"<BWFXML>\0\0", false},
    };
    for (const auto& [text, good] : cases) EXPECT_EQ(wellFormedXml(text), good) << text;
}

TEST(MetadataFields, IxmlTrackNamesAreBroughtUpToDate) {
    // The list expected for the names Lt and Rt: a count, then one TRACK for each name in order,
    // with both indexes counted from 1.
    const std::string lt = "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                           "</INTERLEAVE_INDEX><NAME>Lt</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX>"
                           "<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Rt</NAME></TRACK></TRACK_LIST>";
    // An existing list is replaced where it stands, so SCENE stays before it and TAKE after it,
    // and nothing of the old track is left.
    EXPECT_EQ(ixmlWithTracks("<BWFXML><SCENE>4</SCENE><TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><NAME>boom</NAME>"
                             "</TRACK></TRACK_LIST><TAKE>2</TAKE></BWFXML>", {"Lt", "Rt"}),
              "<BWFXML><SCENE>4</SCENE>" + lt + "<TAKE>2</TAKE></BWFXML>");
    // With no list to replace, the new one goes in just before the root's closing tag.
    EXPECT_EQ(ixmlWithTracks("<BWFXML><SCENE>4</SCENE></BWFXML>", {"Lt", "Rt"}), "<BWFXML><SCENE>4</SCENE>" + lt + "</BWFXML>");
    EXPECT_EQ(ixmlWithTracks("<BWFXML><TRACK_LIST/></BWFXML>\0", {"Lt", "Rt"}), "<BWFXML>" + lt + "</BWFXML>");
    // Every element of that name gets the new text, escaped for XML, and its neighbours are
    // untouched.
    EXPECT_EQ(withElementText("<A><B>1</B><C>x</C><B>2</B></A>", "B", "a<&>"), "<A><B>a&lt;&amp;&gt;</B><C>x</C><B>a&lt;&amp;&gt;</B></A>");
    // A missing element is not added: the text comes back as it was.
    EXPECT_EQ(withElementText("<A><C>x</C></A>", "B", "9"), "<A><C>x</C></A>");
}

TEST(MetadataFields, RewriteAppendsHistoryAndReplacesWhatDescribesTheAudio) {
    Metadata in = fullMetadata();
    // Loudness is held in hundredths, so -1234 is the -12.34 in the iXML below, and -2310 must be
    // written there as -23.10.
    in.bext->loudnessValue = -1234;
    in.channelMask = 0x3;
    Rewrite how;
    how.channelNames = {"Lt", "Rt"};
    how.historyLine = codingHistoryLine("PCM", 48000, 24, "stereo", "Lt/Rt encode");
    how.description = "Lt/Rt";
    how.channelMask = 0x3;
    // Only the first loudness figure is given. The others must end up unknown, not keep the
    // input's values, which described different audio; in iXML that means an emptied element.
    how.loudness[0] = -2310;
    how.rate = 48000;
    // Differs from the 24 in the history line on purpose: the iXML bit depth must come from this
    // field, while the history line is appended as given.
    how.bits = 32;
    in.ixml = "<BWFXML><SPEED><FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE><AUDIO_BIT_DEPTH>24</AUDIO_BIT_DEPTH></SPEED>"
              "<BEXT><BWF_CODING_HISTORY>old</BWF_CODING_HISTORY><BWF_LOUDNESS_VALUE>-12.34</BWF_LOUDNESS_VALUE>"
              "<BWF_LOUDNESS_RANGE>5.00</BWF_LOUDNESS_RANGE></BEXT></BWFXML>";
    const Metadata out = rewritten(in, how);
    EXPECT_NE(out.ixml->find("<AUDIO_BIT_DEPTH>32</AUDIO_BIT_DEPTH>"), std::string::npos) << *out.ixml;
    EXPECT_NE(out.ixml->find("<BWF_LOUDNESS_VALUE>-23.10</BWF_LOUDNESS_VALUE><BWF_LOUDNESS_RANGE></BWF_LOUDNESS_RANGE>"),
              std::string::npos) << *out.ixml;
    // The iXML copy of the history must match the new bext history in full, old lines included.
    EXPECT_NE(out.ixml->find("<BWF_CODING_HISTORY>" + out.bext->codingHistory + "</BWF_CODING_HISTORY>"), std::string::npos);
    // The iXML above has no track list, so the set's own goes back in to see its track names
    // replaced.
    in.ixml = fullMetadata().ixml;
    const Metadata tracks = rewritten(in, how);
    EXPECT_EQ(how.historyLine, "A=PCM,F=48000,W=24,M=stereo,T=Lt/Rt encode\r\n");
    // The input is still the baseline here and in the checks below, so rewritten must return a new
    // set and leave its argument alone.
    EXPECT_EQ(out.bext->codingHistory, in.bext->codingHistory + how.historyLine);
    EXPECT_EQ(out.bext->description, in.bext->description) << "a description of the user's own is kept";
    EXPECT_EQ(out.bext->loudnessValue, -2310);
    EXPECT_EQ(out.bext->loudnessRange, Bext::kUnknownLoudness);
    // The input says version 1, and the loudness fields exist only from version 2 of bext, so
    // writing them has to raise it.
    EXPECT_EQ(out.bext->version, 2);
    EXPECT_NE(tracks.ixml->find("<NAME>Lt</NAME>"), std::string::npos);
    EXPECT_EQ(tracks.ixml->find("boom"), std::string::npos);
    EXPECT_EQ(out.markers.size(), in.markers.size());
    // With no description in the input, the one offered in the rewrite is used.
    in.bext->description.clear();
    EXPECT_EQ(rewritten(in, how).bext->description, "Lt/Rt");
    in.channelMask.reset();
    EXPECT_FALSE(rewritten(in, how).channelMask) << "a mask the input did not have";
}

TEST(MetadataFields, TimeReferenceAndMarkersFollowARateChange) {
    Metadata m = fullMetadata();
    convertRate(m, 48000, 44100);
    // The time of day stays at ten hours, so the sample count has to change with the rate.
    EXPECT_EQ(m.bext->timeReference, 10ull * 3600 * 44100);
    EXPECT_EQ(m.markers[1].position, 1378u);  // 1500 * 44100 / 48000 = 1378.125
    EXPECT_EQ(m.markers[1].length, 368u);     // 400 -> 367.5, to the nearest
    // The 24000 samples past the hour are half a second at 48 kHz, shown as .500.
    EXPECT_EQ(formatTimeOfDay(10ull * 3600 * 48000 + 24000, 48000), "10:00:00.500");
    const Bext b = *m.bext;
    const auto back = decodeBext(encodeBext(b));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeReference, b.timeReference);
    // 602 bytes of fixed fields followed by the history, with no terminator or padding counted.
    EXPECT_EQ(encodeBext(b).size(), 602 + b.codingHistory.size());
}

// ---- the pad path ------------------------------------------------------------

TEST(PadPathCsv, RowsInEachTimeFormatLandOnTheirFrames) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> frames;  // at 48 kHz
    };
    // Between them the rows cover plain seconds, clock times, frame numbers, comments, blank
    // lines, CRLF endings, columns in another order and names in different spellings. For example,
    // 00:01:00.5 is 60.5 s * 48000 = frame 2904000.
    const Case cases[] = {
        {"time,x,y\n0,0,0\n1.5,1,0\n", {0, 72000}},
        {"# a comment\r\nTime, X, Y\r\n00:00:00.000,0,0\r\n\r\n00:01:00.5,0.5,1\r\n", {0, 2904000}},
        {"y,x,frame\n0,0,10\n1,1,12345\n", {10, 12345}},
        {"sample,x,y,surround_limit,Level L\n0,0,0,50,-3\n7,1,1,0,0\n", {0, 7}},
        {"time,x,y\n1:00:00,0,0\n", {172800000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PadPath p = parsePadPath(c.text, "p.csv");
        const PathAutomation a(p, 48000);
        ASSERT_EQ(a.rows(), c.frames.size());
        // Asking from a row's own frame must give the following row, so the search is strictly
        // after. Writing i + 1 on the left keeps the bound from wrapping, as size() - 1 would on
        // an empty list.
        for (size_t i = 0; i + 1 < c.frames.size(); ++i) EXPECT_EQ(a.nextRowAfter(c.frames[i]), c.frames[i + 1]);
        // -1 means that no row is left.
        EXPECT_EQ(a.nextRowAfter(c.frames.back()), -1);
    }
}

TEST(PadPathCsv, AFaultNamesItsLineAndColumn) {
    const std::pair<const char*, const char*> cases[] = {
        {"time,x,y\n0,0,0\n1,abc,0\n", "p.csv: line 3, column 2: x: 'abc' is not a number"},
        {"time,x,y\n0,0,0\n1,0,1.5\n", "p.csv: line 3, column 3: y: 1.5 is out of range (0 to 1)"},
        {"time,x,y\n2,0,0\n1,0,0\n", "p.csv: line 3, column 1: goes back in time from line 2"},
        {"time,x,y\n0,0\n", "p.csv: line 2: has 2 columns, the header 3"},
        {"time,x,y,depth\n", "p.csv: line 1, column 4: 'depth' is not a column name"},
        {"x,y\n0,0\n", "p.csv: line 1: the header names no time or frame column"},
        {"time,x\n", "p.csv: line 1: the header must name the x and y columns"},
        {"time,x,y\n00:61:00,0,0\n", "p.csv: line 2, column 1: '00:61:00' is not a time"},
        {"frame,x,y\n1.5,0,0\n", "p.csv: line 2, column 1: '1.5' is not a frame number"},
        {"time,x,y,level-s\n0,0,0,9\n", "p.csv: line 2, column 4: level-s: 9 is out of range"},
        {"time,x,y\n", "p.csv: holds no rows"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parsePadPath(text, "p.csv");
            // Reached only if the parser did not throw.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), kExitUsage);
            // rfind from position 0 can match only at the start, so the message must begin with
            // the expected text and may go on after it.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

TEST(PadPathCsv, HoldStepsAtRowsAndLinearGlidesBetween) {
    PadPath p = parsePadPath("frame,x,y,level-s\n100,0.2,0,0\n300,0.6,1,-6\n", "p.csv");
    p.motion = PathMotion::kHold;
    // The first row's value also applies before that row, and a new value takes effect on its
    // row's own frame: 299 still gives 0.2 and 300 gives 0.6.
    const std::pair<std::int64_t, float> hold[] = {{0, 0.2f}, {200, 0.2f}, {299, 0.2f}, {300, 0.6f}, {9999, 0.6f}};
    for (const auto& [frame, x] : hold) EXPECT_EQ(PathAutomation(p, 48000).valuesAt(frame)[0].second, x) << frame;
    p.motion = PathMotion::kLinear;
    // Linear holds the first row before it and the last after it.
    EXPECT_EQ(PathAutomation(p, 48000).valuesAt(50)[0].second, 0.2f);
    EXPECT_EQ(PathAutomation(p, 48000).valuesAt(400)[0].second, 0.6f);
    // Frame 200 is halfway from 100 to 300, so x is 0.4, y is 0.5 and the level is -3 dB, halfway
    // from 0 to -6 and given as the parameter's own value.
    const auto mid = PathAutomation(p, 48000).valuesAt(200);
    // One pair for each of the three columns the file names, checked before they are indexed.
    ASSERT_EQ(mid.size(), 3u);
    EXPECT_EQ(mid[0], std::make_pair(int(model::kPadX), 0.4f));
    EXPECT_EQ(mid[1], std::make_pair(int(model::kPadY), 0.5f));
    EXPECT_EQ(mid[2], std::make_pair(int(model::kLevelS), model::levelValueForDb(-3.0f)));
    // Blocks keep their grid and are split at rows.
    const PathAutomation a(p, 48000);
    EXPECT_EQ(splitBlock(&a, 0, 64), 64);
    // The grid would allow 64 frames, but the row at 100 cuts the block to 36. The next block then
    // runs 28 frames to 128, back on the grid, instead of starting a new grid at 100.
    EXPECT_EQ(splitBlock(&a, 64, 64), 36);
    EXPECT_EQ(splitBlock(&a, 100, 64), 28);
    EXPECT_EQ(splitBlock(&a, 128, 64), 64);
    // Without automation only the grid counts: 128 - 100 = 28.
    EXPECT_EQ(splitBlock(nullptr, 100, 64), 28);
}

}  // namespace
