/*
 * Carries metadata from an input audio file to an output file of perhaps another type.
 * readMetadata walks the input's own chunks or blocks, or asks libsndfile for its strings, and
 * gathers what it finds in a Metadata, with notes on what was dropped. describeCarriage sorts that
 * into what the output type can hold and what it cannot, without touching a file. writeMetadata
 * then edits a file that already holds its audio: it builds the new bytes in memory, moves the
 * audio to make room and patches the size fields. addMetadata ties these together, reporting first
 * and leaving the write to a callback that takes the finished file's descriptor.
 */
#include "cli/metadata_file.h"

#include "cli/audio_file.h"
#include "cli/report.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace cli {
namespace {

// Chunks are read whole; metadata beyond this is not metadata.
constexpr std::uint64_t kMaxChunk = 64ull << 20;

// ---- bytes -----------------------------------------------------------------

std::uint64_t le(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    // Starts from the last byte, which is the most significant: the bytes 34 12 (hex) give 0x1234.
    // With n up to 8 nothing is shifted out of the result.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t be(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
// The string forms check no bounds; a caller has to know that at + n lies within the string before
// it asks.
std::uint64_t le(const std::string& s, size_t at, int n) { return le(reinterpret_cast<const unsigned char*>(s.data()) + at, n); }
std::uint64_t be(const std::string& s, size_t at, int n) { return be(reinterpret_cast<const unsigned char*>(s.data()) + at, n); }
void putLe(std::string& s, std::uint64_t v, int n) {
    // Low byte first, and only the low n bytes of v: a value too large for n bytes loses its top
    // part, so limits are tested before a size is put.
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putBe(std::string& s, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Text up to its first NUL, as the chunks store it.
std::string cString(const std::string& s) { return s.substr(0, s.find('\0')); }

// Reads and writes at absolute offsets through pread and pwrite, so the descriptor's own position
// is neither used nor moved. That matters for standard input, which shares its position with
// whoever reads the audio.
class File {
public:
    explicit File(int fd) : fd_(fd) {
        struct stat st;
        // A failed fstat counts as an empty file, so loops that walk up to size() end at once.
        size_ = fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    std::uint64_t size() const { return size_; }
    // True only when the full n bytes were read. On failure out still has length n and may be
    // partly filled, so its content must not be used then.
    bool read(std::uint64_t at, size_t n, std::string& out) const {
        out.resize(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = pread(fd_, &out[got], n - got, static_cast<off_t>(at + got));
            // Zero means the end of the file came before n bytes did, which is a failure here just
            // like an error.
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    std::string readOrThrow(std::uint64_t at, size_t n) const {
        std::string s;
        if (!read(at, n, s)) throw std::runtime_error(std::string("cannot read the written file back: ") + std::strerror(errno));
        return s;
    }
    // Loops over short writes. An empty string writes nothing, so callers can pass a part that
    // turned out empty without a test.
    void write(std::uint64_t at, const std::string& bytes) {
        size_t put = 0;
        while (put < bytes.size()) {
            const ssize_t w = pwrite(fd_, bytes.data() + put, bytes.size() - put, static_cast<off_t>(at + put));
            if (w <= 0) throw std::runtime_error(std::string("cannot add the metadata: ") + std::strerror(errno));
            put += static_cast<size_t>(w);
        }
        // Writing can only grow the known size; shrinking is left to shiftTail, which truncates.
        size_ = std::max<std::uint64_t>(size_, at + bytes.size());
    }
    // Moves everything from `from` on by `by` bytes (either way), leaving
    // the gap for the caller to fill.
    void shiftTail(std::uint64_t from, long long by) {
        if (by == 0) return;
        // Taken once, because write() raises size_ as the blocks land beyond the old end.
        const std::uint64_t end = size_;
        constexpr std::uint64_t kStep = 1 << 20;
        if (by > 0) {
            // Going up, blocks are copied from the end backwards. Moving 3 MiB by 100 bytes takes
            // the third MiB first; starting at the front would overwrite the first 100 bytes of
            // the second MiB before they were read.
            for (std::uint64_t hi = end; hi > from;) {
                const std::uint64_t lo = hi - std::min(kStep, hi - from);
                write(lo + static_cast<std::uint64_t>(by), readOrThrow(lo, static_cast<size_t>(hi - lo)));
                hi = lo;
            }
        } else {
            // Going down, the order is the reverse: front to back, so each write lands on bytes
            // that were already copied or are being dropped.
            for (std::uint64_t lo = from; lo < end;) {
                const std::uint64_t hi = std::min(end, lo + kStep);
                write(lo - static_cast<std::uint64_t>(-by), readOrThrow(lo, static_cast<size_t>(hi - lo)));
                lo = hi;
            }
            // The last -by bytes are now a stale copy of the tail; a size of 1000 moved by -40
            // ends at 960.
            if (ftruncate(fd_, static_cast<off_t>(end - static_cast<std::uint64_t>(-by))) != 0)
                throw std::runtime_error(std::string("cannot add the metadata: ") + std::strerror(errno));
            size_ = end - static_cast<std::uint64_t>(-by);
        }
    }

private:
    // Borrowed: there is no destructor that closes it, so whoever opened it closes it, and it has
    // to stay open as long as this object is used.
    int fd_;
    // Kept in step by write and shiftTail rather than asked of the system again.
    std::uint64_t size_;
};

// ---- containers ------------------------------------------------------------

enum class Kind { kRiff, kW64, kAiff, kFlac, kOther };

// Looks only at the container bits of the libsndfile format; sample encoding and byte order play
// no part. RF64 counts as RIFF because its chunks have the same layout, and writeRiff tells the
// two apart by the file's first bytes.
Kind kindOf(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return Kind::kRiff;
        case SF_FORMAT_W64: return Kind::kW64;
        case SF_FORMAT_AIFF: return Kind::kAiff;
        case SF_FORMAT_FLAC: return Kind::kFlac;
        default: return Kind::kOther;
    }
}

const char* typeName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_RF64: return "RF64";
        case SF_FORMAT_W64: return "W64";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_CAF: return "CAF";
        case SF_FORMAT_AU: return "AU";
        default: return "this file type";
    }
}

// W64 names RIFF's chunks by GUIDs that begin with the four characters;
// riff and list have their own tails.
const unsigned char kW64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char kW64ListTail[12] = {0x2F, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// The reverse of fourccOfGuid. A 16-byte id is a GUID that had no four-character form when it was
// read, and it goes back unchanged.
std::string w64Guid(const std::string& fourcc) {
    if (fourcc.size() == 16) return fourcc;
    if (fourcc == "LIST") return std::string("list") + std::string(reinterpret_cast<const char*>(kW64ListTail), 12);
    return fourcc + std::string(reinterpret_cast<const char*>(kW64Tail), 12);
}
// Expects all 16 bytes. A GUID with neither known tail is returned whole, so a later id.size() ==
// 4 tells whether a chunk can be named in RIFF.
std::string fourccOfGuid(const std::string& guid) {
    if (guid.compare(4, 12, std::string(reinterpret_cast<const char*>(kW64ListTail), 12)) == 0 && guid.compare(0, 4, "list") == 0)
        return "LIST";
    if (guid.compare(4, 12, std::string(reinterpret_cast<const char*>(kW64Tail), 12)) == 0) return guid.substr(0, 4);
    return guid;
}

bool printableId(const std::string& id) {
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}
// Binary ids would garble a message, so they are spelled in hex: a 16-byte GUID becomes 32 digits.
std::string chunkName(const std::string& id) {
    if (printableId(id)) return "'" + id + "'";
    static const char hex[] = "0123456789abcdef";
    std::string s;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes of 0x80 and up.
    for (const unsigned char c : id) s += {hex[c >> 4], hex[c & 15]};
    return "chunk " + s;
}

// Chunks that describe the audio, or padding: what the output's own writer
// decides, never copied.
bool describesAudio(const std::string& id) {
    static const char* const ids[] = {"fmt ", "data", "fact", "ds64", "PEAK", "JUNK", "junk", "PAD ", "FLLR"};
    for (const char* i : ids)
        if (id == i) return true;
    return false;
}

// Chunks that describe the input's samples or channels, untrue of the new
// ones: left out, and said so. A peak envelope, a checksum of the samples,
// the channels' audio definition (ADM).
bool describesInputSamples(const std::string& id) {
    for (const char* i : {"levl", "MD5 ", "chna", "axml", "bxml"})
        if (id == i) return true;
    return false;
}

// ---- reading: RIFF and W64 --------------------------------------------------

void readCue(const std::string& body, long long frames, Metadata& m) {
    // The body is a 32-bit count followed by points of 24 bytes each: the id at 0 and the frame
    // position at 20 are read, the fields between them are not.
    if (body.size() < 4) return m.problems.push_back("the cue chunk is too short to hold its count; markers left out");
    const std::uint64_t n = le(body, 0, 4);
    // Checked before any point is read, so the loop needs no bounds test. Two points need 4 + 48 =
    // 52 bytes; the product is taken in 64 bits, where a 32-bit count cannot overflow it.
    if (4 + 24 * n > body.size())
        return m.problems.push_back("the cue chunk says it holds " + counted(static_cast<long long>(n), "point") + ", it has room for " +
                                    std::to_string((body.size() - 4) / 24) + "; markers left out");
    for (std::uint64_t i = 0; i < n; ++i) {
        const size_t at = 4 + 24 * static_cast<size_t>(i);
        Marker k;
        k.id = static_cast<std::uint32_t>(le(body, at, 4));
        k.position = le(body, at + 20, 4);
        // A marker exactly at the end, position == frames, is kept. A negative frame count turns
        // the test off.
        if (frames >= 0 && k.position > static_cast<std::uint64_t>(frames)) {
            m.problems.push_back("cue point " + std::to_string(k.id) + " at frame " + std::to_string(k.position) +
                                 " lies past the end of the audio (" + counted(frames, "frame") + "); left out");
            continue;
        }
        m.markers.push_back(k);
    }
}

// The first match wins when ids repeat. The pointer goes into m.markers and is good only until a
// marker is added.
Marker* markerWithId(Metadata& m, std::uint32_t id) {
    for (Marker& k : m.markers)
        if (k.id == id) return &k;
    return nullptr;
}

// RIFF-style sub-chunks inside a LIST body, from offset 4 (after the type).
template <typename F>
void forEachSubchunk(const std::string& body, F&& f) {
    // Hands over each sub-chunk that fits in the body and stops without a message at the first
    // that does not. Sizes leave out the 8-byte head and the pad: a size of 5 moves on by 8 + 6 =
    // 14.
    for (size_t at = 4; at + 8 <= body.size();) {
        const std::string id = body.substr(at, 4);
        const std::uint64_t size = le(body, at + 4, 4);
        if (at + 8 + size > body.size()) return;
        f(id, body.substr(at + 8, static_cast<size_t>(size)));
        at += 8 + static_cast<size_t>(size + (size & 1));
    }
}

// Needs at least the four type bytes, which readRiff checks, and for adtl the markers already in
// m. The raw copy is used only for list types not understood here, which then travel as they are.
void readList(const std::string& body, Metadata& m, RawChunk raw) {
    const std::string type = body.substr(0, 4);
    if (type == "INFO") {
        forEachSubchunk(body, [&](const std::string& id, const std::string& text) {
            m.tags.push_back({tagKeyForInfo(id), cString(text)});
        });
    } else if (type == "adtl") {
        // Labels refer to cue points read before them: the cue chunk comes
        // first in every writer's files; one that is missing drops them.
        forEachSubchunk(body, [&](const std::string& id, const std::string& sub) {
            // Each of these begins with the 32-bit id of the cue point it belongs to; without it
            // there is nothing to attach to.
            if (sub.size() < 4) return;
            Marker* k = markerWithId(m, static_cast<std::uint32_t>(le(sub, 0, 4)));
            if (!k) return;
            if (id == "labl") k->label = cString(sub.substr(4));
            else if (id == "note") k->note = cString(sub.substr(4));
            else if (id == "ltxt" && sub.size() >= 8) k->length = le(sub, 4, 4);
        });
    } else {
        m.chunks.push_back(std::move(raw));
    }
}

void readRiff(const File& f, bool w64, long long frames, Metadata& m) {
    // RIFF opens with a 4-byte id, a 4-byte size and a 4-byte type, 12 in all; W64 has a 16-byte
    // GUID, an 8-byte size and another GUID, 40 in all. Chunk heads likewise take 8 bytes or 24.
    const std::uint64_t header = w64 ? 40 : 12;
    std::uint64_t at = header;
    bool afterAudio = false;
    std::string cue, adtl;  // adtl needs the cue points first
    // Lists are held back until the walk is over, because an adtl list may stand before the cue
    // chunk whose points it names.
    std::vector<std::pair<std::string, RawChunk>> lists;
    std::uint64_t ds64Data = 0;
    while (at + (w64 ? 24 : 8) <= f.size()) {
        std::string h;
        if (!f.read(at, w64 ? 24 : 8, h)) break;
        std::string id = w64 ? h.substr(0, 16) : h.substr(0, 4);
        std::uint64_t size = w64 ? le(h, 16, 8) : le(h, 4, 4);
        const std::uint64_t bodyAt = at + (w64 ? 24 : 8);
        if (w64) {
            id = fourccOfGuid(id);
            // W64 sizes count the chunk's own 24-byte head. A smaller one would wrap around in the
            // subtraction below, and there would be no way to find the next chunk.
            if (size < 24) {
                m.problems.push_back(chunkName(id) + " at byte " + std::to_string(at) + " has an impossible size; the chunks after it are left out");
                break;
            }
            size -= 24;
        }
        if (id == "data") {
            // RF64 puts 0xFFFFFFFF in the 32-bit field and the true size in the ds64 chunk, which
            // comes earlier. Without the swap the walk would miss the chunks behind the audio.
            if (ds64Data && size == 0xFFFFFFFFull) size = ds64Data;
            afterAudio = true;
            // A streamed file's audio runs to its end.
            if (bodyAt + size > f.size()) break;
        } else if (bodyAt + size > f.size()) {
            m.problems.push_back(chunkName(id) + " at byte " + std::to_string(at) + " says it holds " +
                                 counted(static_cast<long long>(size), "byte") + ", " + std::to_string(f.size() - bodyAt) + " follow; it and anything after it are left out");
            break;
        } else if (size > kMaxChunk) {
            m.problems.push_back(chunkName(id) + " holds " + counted(static_cast<long long>(size), "byte") + ", more than metadata could; left out");
        } else if (!describesAudio(id) || id == "fmt " || id == "ds64") {
            std::string body;
            if (!f.read(bodyAt, static_cast<size_t>(size), body)) break;
            if (id == "fmt ") {
                // 0xFFFE is the tag of WAVE_FORMAT_EXTENSIBLE, the only form with a channel mask,
                // at bytes 20 to 23.
                if (body.size() >= 24 && le(body, 0, 2) == 0xFFFE) m.channelMask = static_cast<std::uint32_t>(le(body, 20, 4));
            } else if (id == "ds64") {
                // The first 8 bytes are the RIFF size, the next 8 the size of the data chunk.
                if (body.size() >= 16) ds64Data = le(body, 8, 8);
            } else if (id == "bext") {
                if (auto b = decodeBext(body)) m.bext = std::move(*b);
                else m.problems.push_back("the bext chunk holds " + counted(static_cast<long long>(size), "byte") + ", too few for its 602 of fields; left out");
            } else if (id == "iXML") {
                // NULs used as padding at the end are not XML and would fail the check for
                // well-formedness.
                std::string text = body;
                while (!text.empty() && text.back() == '\0') text.pop_back();
                if (wellFormedXml(text)) m.ixml = text;
                else m.problems.push_back("the iXML chunk is not well-formed XML; left out");
            } else if (id == "cue ") {
                cue = body;
            } else if (id == "LIST") {
                // afterAudio goes along so that writeRiff can put the chunk on the same side of
                // the audio as it had here.
                lists.emplace_back(body, RawChunk{id, body, afterAudio});
            } else if (describesInputSamples(id)) {
                m.skipped.push_back(chunkName(id) + " (it describes the input's samples or channels)");
            } else {
                m.chunks.push_back({id, body, afterAudio});
            }
        }
        // The stored size leaves out the padding, so it is added for the step: 13 bytes take 16 in
        // W64 and 14 in RIFF. A W64 head is 24 bytes, so rounding the body alone keeps the chunks
        // on multiples of 8.
        const std::uint64_t step = w64 ? (size + 7) / 8 * 8 : size + (size & 1);
        at = bodyAt + step;
    }
    // The order matters: readList can label only markers that readCue has already added.
    if (!cue.empty()) readCue(cue, frames, m);
    for (auto& l : lists) {
        if (l.first.size() < 4) continue;
        readList(l.first, m, std::move(l.second));
    }
}

// ---- reading: AIFF -----------------------------------------------------------

void readAiff(const File& f, long long frames, Metadata& m) {
    // Chunks begin after the 12-byte FORM head. The layout is RIFF's, with numbers stored high
    // byte first.
    for (std::uint64_t at = 12; at + 8 <= f.size();) {
        std::string h;
        if (!f.read(at, 8, h)) break;
        const std::string id = h.substr(0, 4);
        const std::uint64_t size = be(h, 4, 4);
        const std::uint64_t bodyAt = at + 8;
        if (bodyAt + size > f.size()) {
            // Audio that runs to the end of the file is let pass without a message; it still ends
            // the walk, since no later chunk can be found.
            if (id != "SSND")
                m.problems.push_back(chunkName(id) + " at byte " + std::to_string(at) + " runs past the end of the file; left out");
            break;
        }
        std::string body;
        const bool text = id == "NAME" || id == "AUTH" || id == "(c) " || id == "ANNO";
        // A MARK or text chunk that is over the limit or cannot be read falls to the branch below
        // and is listed as skipped.
        if ((id == "MARK" || text) && size <= kMaxChunk && f.read(bodyAt, static_cast<size_t>(size), body)) {
            if (text) {
                for (const auto& p : tagPlaces())
                    if (id == p.aiff) m.tags.push_back({p.key, cString(body)});
            } else if (body.size() >= 2) {
                const std::uint64_t n = be(body, 0, 2);
                size_t q = 2;
                for (std::uint64_t i = 0; i < n; ++i) {
                    // A marker is a 2-byte id, a 4-byte position and a label led by its count
                    // byte, so 7 bytes at least. The count of markers is not relied on; each one
                    // is checked against the body.
                    if (q + 7 > body.size()) {
                        m.problems.push_back("the MARK chunk ends inside its markers; the rest are left out");
                        break;
                    }
                    Marker k;
                    k.id = static_cast<std::uint32_t>(be(body, q, 2));
                    k.position = be(body, q + 2, 4);
                    const size_t len = static_cast<unsigned char>(body[q + 6]);
                    // A label cut off by the end of the body is kept as far as it goes; the next
                    // pass then finds no room and reports it.
                    k.label = body.substr(q + 7, std::min(len, body.size() - q - 7));
                    // The label with its count byte fills an even number of bytes. A length of 4
                    // takes 5 and one pad, a length of 5 takes 6 and none, so both step 12. This
                    // stands before the continue below, which would otherwise read the same marker
                    // again against wrong bytes.
                    q += 7 + len + ((len + 1) & 1);
                    if (frames >= 0 && k.position > static_cast<std::uint64_t>(frames)) {
                        m.problems.push_back("marker " + std::to_string(k.id) + " lies past the end of the audio; left out");
                        continue;
                    }
                    m.markers.push_back(k);
                }
            }
        } else if (id != "COMM" && id != "SSND" && id != "FVER" && id != "PEAK" && id != "CHAN") {
            m.skipped.push_back("AIFF chunk " + chunkName(id) + " (AIFF's own chunks are not carried)");
        }
        at = bodyAt + size + (size & 1);
    }
}

// ---- reading: FLAC -------------------------------------------------------------

// The Vorbis comment names ffmpeg gives the broadcast extension's fields.
void bextFromComment(Metadata& m, const std::string& key, const std::string& value) {
    // The Bext comes into being with the first such comment, so a file without one has no bext at
    // all. The key has to be one that bextCommentKey accepts, already in capitals.
    if (!m.bext) m.bext = Bext{};
    Bext& b = *m.bext;
    if (key == "DESCRIPTION") b.description = value;
    else if (key == "TIME_REFERENCE") b.timeReference = std::strtoull(value.c_str(), nullptr, 10);
    else if (key == "ORIGINATOR") b.originator = value;
    else if (key == "ORIGINATOR_REFERENCE") b.originatorReference = value;
    else if (key == "ORIGINATION_DATE") b.originationDate = value;
    else if (key == "ORIGINATION_TIME") b.originationTime = value;
    else if (key == "CODING_HISTORY") b.codingHistory = value;
    else if (key == "UMID") {
        // Two hex digits make a byte: "0A1B" sets the first two to 0x0A and 0x1B. A short value
        // leaves the remaining bytes alone, and digits past 128 are ignored.
        for (size_t i = 0; i < 64 && 2 * i + 1 < value.size(); ++i)
            b.umid[i] = static_cast<std::uint8_t>(std::strtoul(value.substr(2 * i, 2).c_str(), nullptr, 16));
    }
}

bool bextCommentKey(const std::string& key) {
    // Must match the branches of bextFromComment: a key listed only here would vanish, since it is
    // then not kept as a tag either.
    for (const char* k : {"DESCRIPTION", "TIME_REFERENCE", "ORIGINATOR", "ORIGINATOR_REFERENCE", "ORIGINATION_DATE", "ORIGINATION_TIME",
                          "CODING_HISTORY", "UMID"})
        if (key == k) return true;
    return false;
}

void readVorbisComments(const std::string& body, Metadata& m) {
    // The smallest block is a vendor length of zero and a count of zero, 8 bytes. Unlike the rest
    // of FLAC, these numbers are stored low byte first.
    if (body.size() < 8) return;
    size_t at = 4 + static_cast<size_t>(le(body, 0, 4));
    if (at + 4 > body.size()) return m.problems.push_back("the FLAC comment block is cut short; tags left out");
    const std::uint64_t n = le(body, at, 4);
    at += 4;
    // The count alone does not bound the work: each comment must fit the block, so an inflated
    // count ends in a message and the comments before it are kept.
    for (std::uint64_t i = 0; i < n; ++i) {
        if (at + 4 > body.size()) return m.problems.push_back("the FLAC comment block ends inside its comments; the rest are left out");
        const std::uint64_t len = le(body, at, 4);
        if (at + 4 + len > body.size()) return m.problems.push_back("a FLAC comment runs past its block; the rest are left out");
        const std::string c = body.substr(at + 4, static_cast<size_t>(len));
        at += 4 + static_cast<size_t>(len);
        const size_t eq = c.find('=');
        // A comment needs a name before its '='. One without is dropped without a message; an
        // empty value is fine.
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = c.substr(0, eq);
        // Vorbis comment names ignore case, while the comparisons that follow do not. The cast is
        // needed because toupper is undefined for negative values.
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // A plain DESCRIPTION comment therefore becomes part of the bext and is not counted among
        // the tags.
        if (bextCommentKey(key)) bextFromComment(m, key, c.substr(eq + 1));
        else m.tags.push_back({key, c.substr(eq + 1)});
    }
}

void readFlac(const File& f, Metadata& m) {
    std::string h;
    std::uint64_t at = 0;
    // Some FLAC files have an ID3v2 tag in front. Its size is stored in four bytes of 7 bits each
    // and leaves out the 10-byte head: 00 00 02 01 is 2 * 128 + 1 = 257, so the FLAC marker is
    // sought at 267.
    if (f.read(0, 10, h) && h.compare(0, 3, "ID3") == 0)
        at = 10 + ((static_cast<std::uint64_t>(h[6] & 0x7F) << 21) | ((h[7] & 0x7F) << 14) | ((h[8] & 0x7F) << 7) | (h[9] & 0x7F));
    if (!f.read(at, 4, h) || h != "fLaC") return;
    at += 4;
    for (bool last = false; !last && at + 4 <= f.size();) {
        if (!f.read(at, 4, h)) break;
        // A block head is one byte with the last-block flag on top and the type in the low 7 bits,
        // then a 24-bit size that leaves out these 4 bytes.
        last = (h[0] & 0x80) != 0;
        const int type = h[0] & 0x7F;
        const std::uint64_t size = be(h, 1, 3);
        if (type == 4) {
            std::string body;
            if (!f.read(at + 4, static_cast<size_t>(size), body))
                m.problems.push_back("the FLAC comment block runs past the end of the file; tags left out");
            else readVorbisComments(body, m);
        } else if (type == 5) {
            m.skipped.push_back("FLAC cue sheet (not carried)");
        } else if (type == 6) {
            m.skipped.push_back("FLAC picture (not carried)");
        } else if (type == 2) {
            m.skipped.push_back("FLAC application block (not carried)");
        }
        at += 4 + size;
    }
}

// Tags the other types give through libsndfile (Ogg, MP3, CAF...).
void readSndfileStrings(const std::string& path, Metadata& m) {
    // libsndfile wants the info zeroed before it opens a file for reading.
    SF_INFO info{};
    SNDFILE* s = path == "-" ? nullptr : sf_open(path.c_str(), SFM_READ, &info);
    if (!s) return;
    static const struct {
        int id;
        const char* key;
    } kStrings[] = {{SF_STR_TITLE, "TITLE"},   {SF_STR_COPYRIGHT, "COPYRIGHT"}, {SF_STR_SOFTWARE, "ENCODER"},
                    {SF_STR_ARTIST, "ARTIST"}, {SF_STR_COMMENT, "COMMENT"},     {SF_STR_DATE, "DATE"},
                    {SF_STR_ALBUM, "ALBUM"},   {SF_STR_LICENSE, "LICENSE"},     {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
                    {SF_STR_GENRE, "GENRE"}};
    for (const auto& k : kStrings)
        if (const char* v = sf_get_string(s, k.id)) m.tags.push_back({k.key, v});
    // The strings belong to the open handle, so it is closed only after the last one has been
    // taken.
    sf_close(s);
}

}  // namespace

Metadata readMetadata(const std::string& path, int format, long long frames) {
    Metadata m;
    // Only a regular file is opened again: a second open of a FIFO whose
    // writer has finished would wait for another.
    struct stat st;
    if (path != "-" && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
        m.unread = true;
        return m;
    }
    // Standard input can be read here when it is redirected from a regular file, because File
    // reads by offset and leaves the position where it was.
    int fd = STDIN_FILENO;
    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO since the stat above.
    if (path != "-") fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return m;
    // Asked again of the descriptor itself, which is what will be read; for standard input this is
    // the first check.
    m.unread = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    if (!m.unread) {
        const File f(fd);
        std::string h;
        // A file of fewer than 12 bytes gives no metadata and no message. Beyond that, the format
        // and the first bytes must both agree before a chunk reader runs; FLAC tests its own
        // marker because an ID3 tag may stand before it.
        if (f.read(0, 12, h)) {
            const Kind kind = kindOf(format);
            if (kind == Kind::kRiff && (h.compare(0, 4, "RIFF") == 0 || h.compare(0, 4, "RF64") == 0 || h.compare(0, 4, "BW64") == 0))
                readRiff(f, false, frames, m);
            else if (kind == Kind::kW64 && h.compare(0, 4, "riff") == 0) readRiff(f, true, frames, m);
            else if (kind == Kind::kAiff && h.compare(0, 4, "FORM") == 0) readAiff(f, frames, m);
            else if (kind == Kind::kFlac) readFlac(f, m);
            else if (kind == Kind::kOther) readSndfileStrings(path, m);
        }
    }
    // Standard input was not opened here and stays open.
    if (fd != STDIN_FILENO) close(fd);
    return m;
}

// ---- what each type holds --------------------------------------------------------

namespace {

// What a container type can take. Most of it is a yes or no per type; tags depend on their key as
// well, hence the method.
struct Holds {
    bool bext, bextAsComments, ixml, markers, markerLengths, rawChunks, mask;
    // RIFF and W64 need an INFO id for the key, AIFF a text chunk for it, and FLAC takes any key
    // as it is. These are the conditions infoBody and writeAiff use when they write, and they must
    // stay the same.
    bool tag(const Tag& t, int format) const {
        switch (kindOf(format)) {
            case Kind::kRiff:
            case Kind::kW64: return !infoIdForKey(t.key).empty();
            case Kind::kFlac: return true;
            case Kind::kAiff:
                for (const auto& p : tagPlaces())
                    if (t.key == p.key && *p.aiff) return true;
                return false;
            default: return false;
        }
    }
};

Holds holds(int format) {
    // The values follow the order of the fields in Holds, so a new field has to go into each row
    // at its place. Types not listed hold nothing.
    switch (kindOf(format)) {
        // libsndfile writes every RF64 extensible, with the mask of its channels.
        case Kind::kRiff: return {true, false, true, true, true, true, true};
        case Kind::kW64: return {true, false, true, true, true, true, false};
        case Kind::kAiff: return {false, false, false, true, false, false, false};
        case Kind::kFlac: return {false, true, false, false, false, false, false};
        default: return {};
    }
}

std::string plural(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// A channelMask of zero means the input gave none.
bool wantsExtensible(const Metadata& m, int format) { return m.channelMask && holds(format).mask; }

// Judges by the type alone, before the file is finished. If the write is later refused, the
// callback in addMetadata moves the carried items over to the left ones.
Carriage describeCarriage(const Metadata& m, int format, int rate) {
    Carriage c;
    const Holds h = holds(format);
    const std::string type = typeName(format);
    const std::string none = " (" + type + " has no place for it)";
    if (m.bext) {
        // The time reference is a count of samples, so it takes the rate to show it as a time of
        // day.
        const std::string what = "bext (time reference " + formatTimeOfDay(m.bext->timeReference, rate) + ")";
        if (h.bext) c.carried.push_back(what);
        else if (h.bextAsComments) c.carried.push_back(what + " as comments");
        else c.left.push_back("bext" + none);
    }
    if (m.ixml) (h.ixml ? c.carried : c.left).push_back(h.ixml ? "iXML" : "iXML" + none);
    if (!m.markers.empty()) {
        const std::string n = plural(m.markers.size(), "marker", "markers");
        if (!h.markers) c.left.push_back(n + none);
        else {
            c.carried.push_back(n);
            const bool lengths = std::any_of(m.markers.begin(), m.markers.end(), [](const Marker& k) { return k.length > 0; });
            // Markers can then appear on both lists: the points are carried, their lengths are
            // not.
            if (lengths && !h.markerLengths) c.left.push_back("marker lengths" + none);
        }
    }
    size_t tags = 0;
    for (const Tag& t : m.tags) {
        if (h.tag(t, format)) ++tags;
        else c.left.push_back("tag " + t.key + none);
    }
    if (tags) c.carried.push_back(plural(tags, "tag", "tags"));
    if (m.channelMask) {
        if (h.mask) c.carried.push_back("WAVE_FORMAT_EXTENSIBLE");
        else c.left.push_back("channel mask" + none);
    }
    std::string kept, lost;
    size_t nKept = 0, nLost = 0;
    for (const RawChunk& r : m.chunks) {
        // Has to agree with the fits test in writeRiff, or the report would name chunks that were
        // not written.
        const bool fits = h.rawChunks && (kindOf(format) == Kind::kW64 || r.id.size() == 4);
        (fits ? kept : lost) += " " + chunkName(r.id);
        ++(fits ? nKept : nLost);
    }
    if (nKept) c.carried.push_back(plural(nKept, "other chunk", "other chunks") + kept);
    if (nLost) c.left.push_back(plural(nLost, "other chunk", "other chunks") + lost + none);
    for (const std::string& s : m.skipped) c.left.push_back(s);
    return c;
}

// ---- writing ---------------------------------------------------------------------

namespace {

// The size field gives the body without its pad byte: a body of 5 has the size 5 and takes 8 + 5 +
// 1 = 14 bytes.
std::string riffChunk(const std::string& id, const std::string& body) {
    std::string s = id;
    putLe(s, body.size(), 4);
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}

// Here the size counts the 24-byte head but not the padding: a body of 5 gives the size 29 in a
// chunk of 32 bytes.
std::string w64Chunk(const std::string& id, const std::string& body) {
    std::string s = w64Guid(id);
    putLe(s, 24 + body.size(), 8);
    s += body;
    s.resize((s.size() + 7) / 8 * 8, '\0');
    return s;
}

// The NUL belongs to the body and is counted in the chunk's size.
std::string textBody(const std::string& text) { return text + '\0'; }

std::string cueBody(const std::vector<Marker>& markers) {
    std::string s;
    putLe(s, markers.size(), 4);
    // The 24 bytes per point that readCue expects. The position is written twice, as place in the
    // play order and as sample offset; the two offsets between them are zero.
    for (const Marker& k : markers) {
        putLe(s, k.id, 4);
        putLe(s, k.position, 4);
        s += "data";
        putLe(s, 0, 4);
        putLe(s, 0, 4);
        putLe(s, k.position, 4);
    }
    return s;
}

// With nothing to say about the markers this is just the four type bytes, which writeRiff takes as
// a sign to leave the list out.
std::string adtlBody(const std::vector<Marker>& markers) {
    std::string s = "adtl";
    for (const Marker& k : markers) {
        std::string id;
        putLe(id, k.id, 4);
        if (!k.label.empty()) s += riffChunk("labl", id + textBody(k.label));
        if (!k.note.empty()) s += riffChunk("note", id + textBody(k.note));
        if (k.length > 0) {
            std::string l = id;
            putLe(l, k.length, 4);
            l += "rgn ";
            putLe(l, 0, 8);  // country, language, dialect, code page
            s += riffChunk("ltxt", l);
        }
    }
    return s;
}

// Tags whose key has no INFO id are passed over; if that leaves only the four type bytes, the
// caller writes no list.
std::string infoBody(const std::vector<Tag>& tags) {
    std::string s = "INFO";
    for (const Tag& t : tags) {
        const std::string id = infoIdForKey(t.key);
        if (!id.empty()) s += riffChunk(id, textBody(t.value));
    }
    return s;
}

// Markers a RIFF cue list can hold: positions and lengths in 32 bits,
// ids made unique where the input's were not.
std::vector<Marker> riffMarkers(const std::vector<Marker>& in) {
    std::vector<Marker> out;
    for (const Marker& k : in)
        if (k.position <= 0xFFFFFFFFull) out.push_back(k);
    for (size_t i = 0; i < out.size(); ++i) {
        // A longer region is shortened to the largest length that fits, where a position too large
        // drops the marker.
        out[i].length = std::min<std::uint64_t>(out[i].length, 0xFFFFFFFFull);
        // The first marker keeps its id and a later one with the same id gets its own place with
        // the top bit set: for ids 1, 1 the second becomes 0x80000002. This is done before either
        // chunk is built, so labels and points use the same new ids.
        for (size_t j = 0; j < i; ++j)
            if (out[j].id == out[i].id) {
                out[i].id = static_cast<std::uint32_t>(i + 1) | 0x80000000u;
                break;
            }
    }
    return out;
}

// Returns an empty string when the metadata is in place or there is none, and otherwise the reason
// it cannot be held; failed reads and writes throw. The checks come before the first write, so a
// refusal leaves the file as it was.
std::string writeRiff(File& f, bool w64, const Metadata& m) {
    const std::string magic = f.readOrThrow(0, 4);
    // Judged by the file's own first bytes, since they decide which size fields have to be patched
    // at the end.
    const bool rf64 = !w64 && (magic == "RF64" || magic == "BW64");
    // libsndfile's RF64 reader does not skip the pad byte after an odd
    // chunk; there the NUL goes inside the chunk, as text chunks end anyway.
    auto chunk = [&](const std::string& id, const std::string& body) {
        if (w64) return w64Chunk(id, body);
        return riffChunk(id, rf64 && (body.size() & 1) ? body + '\0' : body);
    };
    // The new chunks, finished and padded, for either side of the audio. Padding keeps the audio
    // chunk at an even offset, or in W64 at a multiple of 8.
    std::string before, after;
    if (m.bext) before += chunk("bext", encodeBext(*m.bext));
    if (m.ixml) before += chunk("iXML", *m.ixml);
    // A W64 GUID without a four-character form has no RIFF name.
    auto fits = [&](const RawChunk& r) { return w64 || r.id.size() == 4; };
    for (const RawChunk& r : m.chunks)
        if (!r.afterAudio && fits(r)) before += chunk(r.id, r.body);
    const std::vector<Marker> markers = riffMarkers(m.markers);
    if (!markers.empty()) {
        // Points first, then the list that names them, for readers that take the chunks in order.
        after += chunk("cue ", cueBody(markers));
        const std::string adtl = adtlBody(markers);
        if (adtl.size() > 4) after += chunk("LIST", adtl);
    }
    const std::string info = infoBody(m.tags);
    if (info.size() > 4) after += chunk("LIST", info);
    for (const RawChunk& r : m.chunks)
        if (r.afterAudio && fits(r)) after += chunk(r.id, r.body);
    // libsndfile's W64 reader loses its place in chunks after the audio
    // and reads them as samples: there everything goes before it.
    if (w64) {
        before += after;
        after.clear();
    }
    if (before.empty() && after.empty()) return "";

    // The file as libsndfile wrote it: its header chunks, then the audio.
    std::uint64_t at = w64 ? 40 : 12, dataAt = 0, dataSize = 0, ds64At = 0;
    // Finds the audio chunk and, on the way, the ds64 body. dataAt is the start of the chunk's
    // head, because the head moves along with the samples.
    while (at + (w64 ? 24 : 8) <= f.size()) {
        const std::string h = f.readOrThrow(at, w64 ? 24 : 8);
        const std::string id = w64 ? fourccOfGuid(h.substr(0, 16)) : h.substr(0, 4);
        std::uint64_t size = w64 ? le(h, 16, 8) - 24 : le(h, 4, 4);
        if (id == "ds64") ds64At = at + 8;
        if (id == "data") {
            // The 32-bit field may hold only a placeholder, so the size comes from the second 8
            // bytes of the ds64 body.
            if (rf64 && ds64At) size = le(f.readOrThrow(ds64At + 8, 8), 0, 8);
            dataAt = at;
            dataSize = size;
            break;
        }
        at += (w64 ? 24 : 8) + (w64 ? (size + 7) / 8 * 8 : size + (size & 1));
    }
    if (!dataAt) throw std::runtime_error("the written file has no audio chunk to put the metadata beside");
    const std::uint64_t dataEnd = dataAt + (w64 ? 24 : 8) + dataSize;
    // The end of the audio with its padding. A data chunk at 36 with 5 bytes ends at 49 and is
    // padded to 50.
    const std::uint64_t padded = w64 ? (dataEnd - dataAt + 7) / 8 * 8 + dataAt : dataEnd + (dataSize & 1);
    const std::uint64_t total = padded + before.size() + after.size();
    // The RIFF size is 32 bits wide and leaves out the first 8 bytes of the file, hence the - 8.
    // RF64 and W64 have 64 bits for it.
    if (!w64 && !rf64 && total - 8 > 0xFFFFFFFFull) return "a WAV cannot hold it beside this much audio (rf64 can)";

    f.shiftTail(dataAt, static_cast<long long>(before.size()));
    f.write(dataAt, before);
    const std::uint64_t end = padded + before.size();
    // The file may end right after the last sample, without the pad bytes its format asks for.
    // They are written here so that the chunks behind start where a reader looks; the offsets are
    // the old ones plus the move.
    if (end > dataEnd + before.size()) f.write(dataEnd + before.size(), std::string(static_cast<size_t>(end - dataEnd - before.size()), '\0'));
    f.write(end, after);
    std::string size;
    if (w64) {
        // W64 counts the whole file, its own head included. RF64 and RIFF leave out 8 bytes, and
        // RF64 keeps the count at the start of the ds64 body. The size of the audio chunk does not
        // change.
        putLe(size, total, 8);
        f.write(16, size);
    } else if (rf64) {
        if (ds64At) {
            putLe(size, total - 8, 8);
            f.write(ds64At, size);
        }
    } else {
        putLe(size, total - 8, 4);
        f.write(4, size);
    }
    return "";
}

std::string pascalString(const std::string& s) {
    // The count is a single byte, so 255 characters are the most it can state. The pad makes the
    // whole even and is not counted: "abcd" takes 1 + 4 + 1 = 6 bytes.
    const std::string t = s.substr(0, 255);
    std::string p(1, static_cast<char>(t.size()));
    p += t;
    if (p.size() & 1) p += '\0';
    return p;
}

std::string writeAiff(File& f, const Metadata& m) {
    // Laid out as in riffChunk, but with the size stored high byte first.
    auto chunk = [](const std::string& id, const std::string& body) {
        std::string s = id;
        putBe(s, body.size(), 4);
        s += body;
        if (body.size() & 1) s += '\0';
        return s;
    };
    std::string add;
    std::vector<Marker> markers;
    // The count and the ids are 16 bits wide, and the largest positive id is 0x7FFF. Markers
    // beyond that, or with a position over 32 bits, are passed over.
    for (const Marker& k : m.markers)
        if (k.position <= 0xFFFFFFFFull && markers.size() < 0x7FFF) markers.push_back(k);
    if (!markers.empty()) {
        std::string body;
        putBe(body, markers.size(), 2);
        // Ids from 1: AIFF's are positive 16-bit numbers.
        for (size_t i = 0; i < markers.size(); ++i) {
            // Ids are given anew, in the order of the markers. That breaks no link, since the
            // label is written right beside its marker.
            putBe(body, i + 1, 2);
            putBe(body, markers[i].position, 4);
            body += pascalString(markers[i].label);
        }
        add += chunk("MARK", body);
    }
    for (const Tag& t : m.tags)
        for (const auto& p : tagPlaces())
            if (t.key == p.key && *p.aiff) add += chunk(p.aiff, t.value);
    if (add.empty()) return "";
    // Before the sound data: libsndfile reads an SSND that is not the last
    // chunk's neighbour to the end of the file as audio.
    std::uint64_t ssnd = 0;
    // Zero serves as not found, because chunks start at 12 at the earliest.
    for (std::uint64_t at = 12; at + 8 <= f.size();) {
        const std::string h = f.readOrThrow(at, 8);
        if (h.compare(0, 4, "SSND") == 0) {
            ssnd = at;
            break;
        }
        const std::uint64_t size = be(h, 4, 4);
        at += 8 + size + (size & 1);
    }
    if (!ssnd) throw std::runtime_error("the written AIFF has no sound data chunk to put the metadata beside");
    // The FORM size has 32 bits and leaves out the first 8 bytes. Tested while the file is still
    // untouched.
    if (f.size() + add.size() - 8 > 0xFFFFFFFFull) return "an AIFF cannot hold it beside this much audio";
    f.shiftTail(ssnd, static_cast<long long>(add.size()));
    f.write(ssnd, add);
    std::string size;
    // f.size() already includes the added chunks, since the move raised it.
    putBe(size, f.size() - 8, 4);
    f.write(4, size);
    return "";
}

std::string writeFlac(File& f, const Metadata& m) {
    std::vector<std::string> comments;
    if (m.bext) {
        const Bext& b = *m.bext;
        // The names bextFromComment reads back. The time reference is written even when it is
        // zero, so a bext with no other content still leaves a trace.
        comments.push_back("TIME_REFERENCE=" + std::to_string(b.timeReference));
        const std::pair<const char*, const std::string*> text[] = {{"DESCRIPTION", &b.description},
                                                                   {"ORIGINATOR", &b.originator},
                                                                   {"ORIGINATOR_REFERENCE", &b.originatorReference},
                                                                   {"ORIGINATION_DATE", &b.originationDate},
                                                                   {"ORIGINATION_TIME", &b.originationTime},
                                                                   {"CODING_HISTORY", &b.codingHistory}};
        for (const auto& [key, value] : text)
            if (!value->empty()) comments.push_back(std::string(key) + "=" + *value);
        // An all-zero UMID stands for none and is left out; otherwise its bytes are spelled as two
        // hex digits each.
        if (std::any_of(b.umid.begin(), b.umid.end(), [](std::uint8_t v) { return v != 0; })) {
            static const char hex[] = "0123456789abcdef";
            std::string u;
            for (const std::uint8_t v : b.umid) u += {hex[v >> 4], hex[v & 15]};
            comments.push_back("UMID=" + u);
        }
    }
    for (const Tag& t : m.tags) comments.push_back(t.key + "=" + t.value);
    if (comments.empty()) return "";

    // The metadata blocks as libFLAC wrote them, its comment block replaced.
    if (f.readOrThrow(0, 4) != "fLaC") throw std::runtime_error("the written FLAC does not start as one");
    std::vector<std::string> blocks;
    std::string vendor = "vantrel";
    std::uint64_t at = 4;
    // Copies each block with its 4-byte head. When the loop ends, at is the offset of the first
    // audio frame.
    for (bool last = false; !last;) {
        const std::string h = f.readOrThrow(at, 4);
        last = (h[0] & 0x80) != 0;
        const std::uint64_t size = be(h, 1, 3);
        std::string block = f.readOrThrow(at, static_cast<size_t>(4 + size));
        if ((h[0] & 0x7F) == 4) {
            // The old block gives only its vendor string, and only if the stated length fits;
            // otherwise the default above stays.
            if (size >= 4 && 4 + le(block, 4, 4) <= size) vendor = block.substr(8, static_cast<size_t>(le(block, 4, 4)));
        } else if ((h[0] & 0x7F) != 1) {  // padding goes: the block sizes change anyway
            blocks.push_back(block);
        }
        at += 4 + size;
    }
    std::string body;
    putLe(body, vendor.size(), 4);
    body += vendor;
    putLe(body, comments.size(), 4);
    for (const std::string& c : comments) {
        putLe(body, c.size(), 4);
        body += c;
    }
    // A block's size has 24 bits, so 16777215 bytes is the most. Nothing has been written up to
    // here.
    if (body.size() >= (1u << 24)) return "the tags are too long for a FLAC comment block";
    std::string block(1, 4);
    putBe(block, body.size(), 3);
    // Second place, because FLAC requires the stream information block to come first.
    blocks.insert(blocks.begin() + 1, block + body);
    std::string all;
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::string b = blocks[i];
        // The flag for the last block is worked out anew for each one: dropping padding or adding
        // the comments can change which comes last.
        b[0] = static_cast<char>((b[0] & 0x7F) | (i + 1 == blocks.size() ? 0x80 : 0));
        all += b;
    }
    // The 4 is the marker in front. If the old blocks ended at 8000 and the new ones take 500, the
    // audio moves by 504 - 8000 = -7496 and the file shrinks. Seek points count from the first
    // frame, so they stay true.
    f.shiftTail(at, static_cast<long long>(4 + all.size()) - static_cast<long long>(at));
    f.write(4, all);
    return "";
}

}  // namespace

// The descriptor has to allow both reading and writing, and the file must already be complete. An
// empty result means nothing stood in the way, which includes types that take no metadata: for
// those describeCarriage has listed nothing as carried.
std::string writeMetadata(int fd, int format, const Metadata& m) {
    File f(fd);
    switch (kindOf(format)) {
        case Kind::kRiff: return writeRiff(f, false, m);
        case Kind::kW64: return writeRiff(f, true, m);
        case Kind::kAiff: return writeAiff(f, m);
        case Kind::kFlac: return writeFlac(f, m);
        default: return "";
    }
}

int bitsOfFormat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        // Zero stands for encodings without one of the sample widths above.
        default: return 0;
    }
}

// Fills carried and left at once and sets finish only when there is something to write to an
// output that can be reopened for it; otherwise finish stays as the caller passed it.
void addMetadata(const OutputFile& out, const Metadata& m, int format, int rate, std::vector<std::string>& carried,
                 std::vector<std::string>& left, std::function<void(int)>& finish) {
    if (m.unread) left.push_back("the input's metadata (a pipe is read once, for its audio)");
    // Comes after the note above, so that an unread input is reported even though it yielded
    // nothing.
    if (m.empty()) return;
    if (!out.finishes()) {
        left.push_back("all of it (standard output is written in one pass; name a file to keep it)");
        return;
    }
    Carriage c = describeCarriage(m, format, rate);
    carried = std::move(c.carried);
    left.insert(left.end(), c.left.begin(), c.left.end());
    // Holds references to m, carried and left, so these three must outlive the call to finish;
    // format is copied.
    finish = [&m, &carried, &left, format](int fd) {
        const std::string why = writeMetadata(fd, format, m);
        if (why.empty()) return;
        // A refusal concerns the whole write, so what was promised as carried moves to the left
        // items, each with the reason. If writeMetadata throws instead, the lists stay as they are
        // and the exception goes to whoever called finish.
        for (const std::string& item : carried) left.push_back(item + " (" + why + ")");
        carried.clear();
    };
}

}  // namespace cli
