// What a file says about its audio beyond the samples: the broadcast
// extension, iXML, markers, tags and the chunks we do not interpret, in one
// model that every container reads into and writes from. The containers'
// byte layouts live in metadata_file.cpp; this file holds the fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The broadcast extension chunk, version 2 with its loudness fields.
struct Bext {
    std::string description;          // 256 bytes on disk
    std::string originator;           // 32
    std::string originatorReference;  // 32
    std::string originationDate;      // 10, yyyy-mm-dd
    std::string originationTime;      // 8, hh:mm:ss
    std::uint64_t timeReference = 0;  // frames since midnight at the file's rate
    int version = 0;
    std::array<std::uint8_t, 64> umid{};
    // Hundredths of LUFS, LU or dBTP; kUnknownLoudness where not measured.
    static constexpr std::int16_t kUnknownLoudness = 0x7FFF;
    std::int16_t loudnessValue = kUnknownLoudness;
    std::int16_t loudnessRange = kUnknownLoudness;
    std::int16_t maxTruePeakLevel = kUnknownLoudness;
    std::int16_t maxMomentaryLoudness = kUnknownLoudness;
    std::int16_t maxShortTermLoudness = kUnknownLoudness;
    std::string codingHistory;  // lines ending in CR LF
};

// A cue point; length 0 for a point, the frames of a region otherwise.
struct Marker {
    std::uint32_t id = 0;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    std::string label;
    std::string note;
};

// A text tag under its Vorbis comment name (TITLE, ARTIST...): LIST INFO
// fields and AIFF text chunks are read into and written from these names.
struct Tag {
    std::string key;
    std::string value;
};

// A chunk carried as it came: RIFF-family containers only. id is the four
// characters, or for W64 a GUID (16 bytes) that has no four-character form.
struct RawChunk {
    std::string id;
    std::string body;
    bool afterAudio = false;  // it came after the audio chunk
};

struct Metadata {
    std::optional<Bext> bext;
    std::optional<std::string> ixml;
    std::vector<Marker> markers;
    std::vector<Tag> tags;
    std::optional<std::uint32_t> channelMask;  // from WAVE_FORMAT_EXTENSIBLE
    std::vector<RawChunk> chunks;
    // Found and left out, one line each, for warnings.
    std::vector<std::string> problems;
    // Found in the input and carried into no output type (an AIFF's own
    // chunks, a FLAC picture), for the summary.
    std::vector<std::string> skipped;
    // The input is a pipe: its header went to the audio reader, unseen here.
    bool unread = false;

    bool empty() const { return !bext && !ixml && markers.empty() && tags.empty() && !channelMask && chunks.empty(); }
};

// The neutral tag names and their places in the containers: LIST INFO's
// field, AIFF's text chunk ("" where there is none).
struct TagPlace {
    const char* key;
    const char* info;
    const char* aiff;
};
const std::vector<TagPlace>& tagPlaces();
// The neutral name of a LIST INFO field; unknown fields keep their own id.
std::string tagKeyForInfo(const std::string& id);
// The LIST INFO id of a neutral name, "" when INFO has none.
std::string infoIdForKey(const std::string& key);

// Timecode of a frame count at rate: hh:mm:ss:ff at the nearest standard
// frame rate is not knowable, so hh:mm:ss.mmm.
std::string formatTimeOfDay(std::uint64_t frames, int rate);

// Positions in frames follow a rate change: the time reference and markers.
void convertRate(Metadata& m, int fromRate, int toRate);

// One coding history line in the A=,F=,W=,M=,T= convention, ending in CR LF.
std::string codingHistoryLine(const std::string& algorithm, int rate, int bits, const std::string& mode,
                              const std::string& text);

// Whether text is well-formed XML: one root element, tags nested and closed.
bool wellFormedXml(const std::string& text);

// iXML with its TRACK_LIST (and TRACK_COUNT) rewritten for these channel
// names, everything else as it came.
std::string ixmlWithTracks(const std::string& ixml, const std::vector<std::string>& names);
// xml with the text of every element `name` replaced by value (escaped);
// as it came where there is none.
std::string withElementText(const std::string& xml, const std::string& name, const std::string& value);

// What a process made of the input's metadata: the fields it describes
// brought up to date for the new channels.
struct Rewrite {
    std::vector<std::string> channelNames;  // for iXML's track list
    std::string historyLine;                // appended to the coding history
    std::string description;                // written where the input's is empty
    std::optional<std::uint32_t> channelMask;
    int rate = 0, bits = 0;  // the output's, for iXML's fields that give them (0 coded: left)
    // Hundredths; kUnknownLoudness where the run did not measure them.
    std::int16_t loudness[5] = {Bext::kUnknownLoudness, Bext::kUnknownLoudness, Bext::kUnknownLoudness,
                                Bext::kUnknownLoudness, Bext::kUnknownLoudness};
};
Metadata rewritten(const Metadata& in, const Rewrite& how);

// The bext fields on disk (without the chunk header), and back; parse
// returns nullopt for a body too short to hold them.
std::string encodeBext(const Bext& b);
std::optional<Bext> decodeBext(const std::string& body);

}  // namespace cli
