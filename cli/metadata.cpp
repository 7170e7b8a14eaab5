/*
 * Turns a file's descriptive data into the forms other code reads and writes: tag names, timecode,
 * rescaled frame positions, patched iXML and the byte body of a bext chunk. rewritten() joins the
 * pieces: it works on a copy, updates bext first, then passes the iXML string through the element
 * helpers, one of which copies the finished coding history out of bext. Frame positions are not
 * its concern; convertRate() changes those in place. encodeBext() and decodeBext() must agree on
 * one fixed layout, followed by a history of free length. XML is handled as plain text with
 * searches and replacements, so what is not matched keeps its bytes.
 */
#include "cli/metadata.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace cli {

const std::vector<TagPlace>& tagPlaces() {
    // The INFO ids as the RIFF registry lists them; the AIFF text chunks
    // that hold the same field.
    static const std::vector<TagPlace> places = {
        {"TITLE", "INAM", "NAME"},  {"ARTIST", "IART", "AUTH"}, {"COPYRIGHT", "ICOP", "(c) "},
        {"COMMENT", "ICMT", "ANNO"}, {"DATE", "ICRD", ""},      {"GENRE", "IGNR", ""},
        {"ALBUM", "IPRD", ""},      {"ENCODER", "ISFT", ""},    {"TRACKNUMBER", "ITRK", ""},
        {"ENGINEER", "IENG", ""},   {"KEYWORDS", "IKEY", ""},   {"SUBJECT", "ISBJ", ""},
        {"SOURCE", "ISRC", ""},     {"TECHNICIAN", "ITCH", ""}, {"PRODUCT", "IPRO", ""},
    };
    return places;
}

// An id outside the table comes back unchanged, and infoIdForKey() accepts such an id as a key, so
// an unlisted field survives being read and written: "ICMS" stays "ICMS" both ways.
std::string tagKeyForInfo(const std::string& id) {
    for (const auto& p : tagPlaces())
        if (id == p.info) return p.key;
    return id;
}

std::string infoIdForKey(const std::string& key) {
    for (const auto& p : tagPlaces())
        if (key == p.key) return p.info;
    // A field read from INFO that has no neutral name is its own id.
    if (key.size() == 4 && key[0] == 'I' && std::all_of(key.begin(), key.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)); }))
        return key;
    return "";
}

std::string formatTimeOfDay(std::uint64_t frames, int rate) {
    // A rate of zero or less would divide by zero; with 1 in its place the frames count as
    // seconds.
    const std::uint64_t r = static_cast<std::uint64_t>(rate > 0 ? rate : 1);
    const std::uint64_t s = frames / r;
    // The remainder is cut, not rounded, so it stays below 1000 and needs no carry into the
    // seconds. At 48000, 172872000 frames give s = 3601 and 24000 frames over, hence 500 ms:
    // 01:00:01.500.
    const std::uint64_t ms = (frames % r) * 1000 / r;
    char buf[48];
    // Hours are not wrapped at 24; two digits are the least printed, not the most.
    std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60),
                  static_cast<unsigned long long>(ms));
    return buf;
}

namespace {

// Frames at one rate to the nearest frame at another, without overflow for
// any time of day.
std::uint64_t convertFrames(std::uint64_t frames, int from, int to) {
    // The product of a 64-bit count and a rate can exceed 64 bits. Adding half the divisor rounds
    // to nearest: 1000 frames from 44100 to 48000 are (48000000 + 22050) / 44100 = 1088. The
    // caller must ensure that from is positive.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(frames) * static_cast<unsigned>(to);
    return static_cast<std::uint64_t>((scaled + static_cast<unsigned>(from) / 2) / static_cast<unsigned>(from));
}

}  // namespace

void convertRate(Metadata& m, int fromRate, int toRate) {
    // This guard is what keeps a zero rate out of the division in convertFrames().
    if (fromRate == toRate || fromRate <= 0 || toRate <= 0) return;
    if (m.bext) m.bext->timeReference = convertFrames(m.bext->timeReference, fromRate, toRate);
    for (Marker& k : m.markers) {
        k.position = convertFrames(k.position, fromRate, toRate);
        // Start and length are rounded separately, so their sum can differ by a frame from the
        // region's end converted by itself.
        k.length = convertFrames(k.length, fromRate, toRate);
    }
}

std::string codingHistoryLine(const std::string& algorithm, int rate, int bits, const std::string& mode,
                              const std::string& text) {
    std::string line = "A=" + algorithm + ",F=" + std::to_string(rate);
    // With bits at 0 the W field is left out altogether: "A=X,F=48000,M=stereo,T=y".
    if (bits > 0) line += ",W=" + std::to_string(bits);
    line += ",M=" + mode + ",T=" + text + "\r\n";
    return line;
}

// Scans once from left to right, keeping the names of the elements still open on a stack; i rests
// on the next unread character.
bool wellFormedXml(const std::string& s) {
    std::vector<std::string> open;
    bool root = false;
    size_t i = 0;
    // Moves i just past the next occurrence of end; when there is none, i stays put and the caller
    // rejects the text.
    auto skipTo = [&](const char* end) {
        const size_t at = s.find(end, i);
        if (at == std::string::npos) return false;
        i = at + std::strlen(end);
        return true;
    };
    while (i < s.size()) {
        if (s[i] != '<') {
            // Text outside the root may only be white space (and the NULs
            // some writers pad the chunk with).
            if (open.empty() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '\0') return false;
            ++i;
            continue;
        }
        // The longer openings must be tested before the bare "<!", or a comment such as "<!-- a >
        // b -->" would end at its first '>'.
        if (s.compare(i, 4, "<!--") == 0) {
            if (!skipTo("-->")) return false;
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            // CDATA is character data, so it is refused outside the root like other text.
            if (open.empty() || !skipTo("]]>")) return false;
        } else if (s.compare(i, 2, "<?") == 0) {
            if (!skipTo("?>")) return false;
        } else if (s.compare(i, 2, "<!") == 0) {
            if (!root && !open.empty()) return false;
            if (!skipTo(">")) return false;
        } else {
            const size_t end = s.find('>', i);
            if (end == std::string::npos) return false;
            std::string tag = s.substr(i + 1, end - i - 1);
            i = end + 1;
            // Both slashes are noted and then removed so that the bare name is left: "NOTE/" is
            // marked empty and becomes "NOTE".
            const bool closing = !tag.empty() && tag[0] == '/';
            const bool empty = !tag.empty() && tag.back() == '/';
            if (closing) tag.erase(0, 1);
            if (empty) tag.pop_back();
            const size_t nameEnd = tag.find_first_of(" \t\r\n");
            const std::string name = tag.substr(0, nameEnd);
            if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_' || name[0] == ':'))
                return false;
            if (closing) {
                // A closing tag must name the innermost open element: in "<a><b></a></b>" the
                // "</a>" finds b on top of the stack and fails.
                if (open.empty() || open.back() != name || nameEnd != std::string::npos) return false;
                open.pop_back();
            } else {
                if (open.empty() && root) return false;  // a second root
                root = true;
                // An empty element has nothing to close, so "<a/>" alone sets root, leaves the
                // stack empty and passes.
                if (!empty) open.push_back(name);
            }
        }
    }
    // Empty input fails here because no root was seen.
    return root && open.empty();
}

std::string ixmlWithTracks(const std::string& ixml, const std::vector<std::string>& names) {
    std::string list = "<TRACK_LIST><TRACK_COUNT>" + std::to_string(names.size()) + "</TRACK_COUNT>";
    for (size_t c = 0; c < names.size(); ++c) {
        // Channels count from 1 in iXML, and both indexes take the same number.
        const std::string n = std::to_string(c + 1);
        list += "<TRACK><CHANNEL_INDEX>" + n + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + n +
                "</INTERLEAVE_INDEX><NAME>" + names[c] + "</NAME></TRACK>";
    }
    list += "</TRACK_LIST>";
    std::string out = ixml;
    // Trailing NULs pad some writers' chunks; they would follow the new text.
    while (!out.empty() && out.back() == '\0') out.pop_back();
    const size_t from = out.find("<TRACK_LIST");
    const size_t to = out.find("</TRACK_LIST>");
    if (from != std::string::npos && to != std::string::npos && to > from) {
        // 13 is the length of "</TRACK_LIST>". In "<BWFXML><TRACK_LIST></TRACK_LIST></BWFXML>"
        // from is 8 and to is 20, so 25 characters go: 12 of opening tag and 13 of closing tag.
        out.replace(from, to + 13 - from, list);
    } else if (from != std::string::npos) {
        // <TRACK_LIST/>: empty, closed in place.
        const size_t end = out.find('>', from);
        out.replace(from, end + 1 - from, list);
    } else {
        // The last closing tag is taken, so the list becomes the root's final child. Without that
        // tag the text returns with no list added.
        const size_t close = out.rfind("</BWFXML>");
        if (close == std::string::npos) return out;
        out.insert(close, list);
    }
    return out;
}

std::string withElementText(const std::string& xml, const std::string& name, const std::string& value) {
    std::string escaped;
    // Escaping one character at a time keeps the '&' of a new entity from being escaped again.
    for (const char c : value) {
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else escaped += c;
    }
    std::string out = xml;
    // The opening tag must match exactly; an element with attributes or in the form <name/> is
    // left as it came.
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    for (size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
        const size_t from = at + open.size(), to = out.find(close, from);
        if (to == std::string::npos) break;
        out.replace(from, to - from, escaped);
        // Resumes after the closing tag, counted with the new text's length. Putting "a&b" into
        // "<A>old</A>" gives from = 3 and 7 escaped characters, so at = 3 + 7 + 4 = 14, the end of
        // the new string.
        at = from + escaped.size() + close.size();
    }
    return out;
}

namespace {

std::string hundredths(std::int16_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
    return buf;
}

}  // namespace

Metadata rewritten(const Metadata& in, const Rewrite& how) {
    Metadata m = in;
    if (m.bext) {
        Bext& b = *m.bext;
        if (b.description.empty()) b.description = how.description;
        // One line per process: a history whose last line was left open is closed first.
        if (!b.codingHistory.empty() && b.codingHistory.back() != '\n') b.codingHistory += "\r\n";
        b.codingHistory += how.historyLine;
        // Loudness fields describe the audio: the old figures do not fit
        // the new channels, so they are this run's or unknown.
        std::int16_t* fields[5] = {&b.loudnessValue, &b.loudnessRange, &b.maxTruePeakLevel, &b.maxMomentaryLoudness,
                                   &b.maxShortTermLoudness};
        // how.loudness must follow the order of this array, and the iXML names below rely on the
        // same order.
        for (int i = 0; i < 5; ++i) *fields[i] = how.loudness[i];
        // decodeBext() ignores the loudness fields below version 2, so an older chunk is raised; a
        // higher version is kept.
        b.version = std::max(b.version, 2);
    }
    if (m.ixml) {
        std::string x = ixmlWithTracks(*m.ixml, how.channelNames);
        // The fields that state the audio's word, rate and (in the bext
        // mirror) history and loudness follow the new file.
        if (how.bits > 0) x = withElementText(x, "AUDIO_BIT_DEPTH", std::to_string(how.bits));
        if (how.rate > 0) x = withElementText(x, "FILE_SAMPLE_RATE", std::to_string(how.rate));
        if (m.bext) {
            // Needs the history with this run's line already appended, which is why bext is
            // updated first.
            x = withElementText(x, "BWF_CODING_HISTORY", m.bext->codingHistory);
            const char* names[5] = {"BWF_LOUDNESS_VALUE", "BWF_LOUDNESS_RANGE", "BWF_MAX_TRUE_PEAK_LEVEL",
                                    "BWF_MAX_MOMENTARY_LOUDNESS", "BWF_MAX_SHORT_TERM_LOUDNESS"};
            // An unknown figure empties the element; formatted as a number it would read 327.67.
            for (int i = 0; i < 5; ++i)
                x = withElementText(x, names[i], how.loudness[i] == Bext::kUnknownLoudness ? "" : hundredths(how.loudness[i]));
        }
        m.ixml = x;
    }
    // A mask is replaced where the input had one, but not introduced where it had none.
    m.channelMask = in.channelMask ? how.channelMask : std::nullopt;
    return m;
}

namespace {

// 338 bytes of text fields, 8 of time reference, 2 of version, 64 of UMID, 10 of loudness and 180
// reserved.
constexpr size_t kBextFixed = 602;  // the fields before the coding history

// Longer text is cut and shorter text padded with NULs. Text that fills the width has no
// terminator, which getText() allows for by stopping at the width.
void putText(std::string& out, const std::string& s, size_t width) {
    std::string field = s.substr(0, width);
    field.resize(width, '\0');
    out += field;
}

std::string getText(const std::string& body, size_t at, size_t width) {
    std::string s = body.substr(at, width);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

void putLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t getLe(const std::string& body, size_t at, int bytes) {
    std::uint64_t v = 0;
    // Starts from the highest byte: 34 12 (hex) gives 0x12, then 0x1234. Without the unsigned
    // cast, a byte of 0x80 or more could be sign-extended over the bits above it.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(body[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

// The order and widths here fix the offsets that decodeBext() reads, so a change to one needs the
// same change in the other.
std::string encodeBext(const Bext& b) {
    std::string out;
    putText(out, b.description, 256);
    putText(out, b.originator, 32);
    putText(out, b.originatorReference, 32);
    putText(out, b.originationDate, 10);
    putText(out, b.originationTime, 8);
    putLe(out, b.timeReference & 0xFFFFFFFFu, 4);
    putLe(out, b.timeReference >> 32, 4);
    putLe(out, static_cast<std::uint64_t>(b.version), 2);
    out.append(reinterpret_cast<const char*>(b.umid.data()), b.umid.size());
    // The cast keeps the two's complement bits: -2300 (-23.00) becomes 0xF704 and is stored as 04
    // F7.
    for (const std::int16_t v : {b.loudnessValue, b.loudnessRange, b.maxTruePeakLevel, b.maxMomentaryLoudness,
                                 b.maxShortTermLoudness})
        putLe(out, static_cast<std::uint16_t>(v), 2);
    out.append(180, '\0');  // reserved
    out += b.codingHistory;
    return out;
}

std::optional<Bext> decodeBext(const std::string& body) {
    // Puts each fixed offset below inside the body. Exactly 602 bytes is enough and yields an
    // empty history.
    if (body.size() < kBextFixed) return std::nullopt;
    Bext b;
    b.description = getText(body, 0, 256);
    b.originator = getText(body, 256, 32);
    b.originatorReference = getText(body, 288, 32);
    b.originationDate = getText(body, 320, 10);
    b.originationTime = getText(body, 330, 8);
    b.timeReference = getLe(body, 338, 4) | (getLe(body, 342, 4) << 32);
    b.version = static_cast<int>(getLe(body, 346, 2));
    std::memcpy(b.umid.data(), body.data() + 348, 64);
    // For older versions these bytes are not read, and the fields keep their default,
    // kUnknownLoudness.
    if (b.version >= 2) {
        std::int16_t* fields[5] = {&b.loudnessValue, &b.loudnessRange, &b.maxTruePeakLevel, &b.maxMomentaryLoudness,
                                   &b.maxShortTermLoudness};
        for (int i = 0; i < 5; ++i) *fields[i] = static_cast<std::int16_t>(getLe(body, 412 + 2 * static_cast<size_t>(i), 2));
    }
    // The history has no stored length: it runs to the first NUL or the end of the body, which
    // drops any padding.
    b.codingHistory = getText(body, kBextFixed, body.size() - kBextFixed);
    return b;
}

}  // namespace cli
