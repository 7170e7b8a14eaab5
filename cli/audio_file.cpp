#include "cli/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <strings.h>

#include "cli/errors.h"
#include "cli/standard_streams.h"

namespace cli {

// A file from an offset on, for libsndfile, whose headerless reader takes a
// file only from its start.
struct FileTail {
    int fd;
    sf_count_t offset, length, at;
};

namespace {

std::string systemError(int err) { return std::strerror(err); }

// umask can only be read by setting it; do that once, before any job thread
// could be creating files.
mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// libsndfile's messages begin with "System error : " and end in a full stop.
std::string sndfileError(SNDFILE* f) {
    std::string s = sf_strerror(f);
    if (s.rfind("System error : ", 0) == 0) s = s.substr(15);
    while (!s.empty() && (s.back() == '.' || s.back() == '\n')) s.pop_back();
    return s;
}

// What the header of the audio chunk says, from libsndfile's log: "data : N"
// (WAV) or "SSND : N" (AIFF), followed by "(should be M)" where the file
// holds less than N.
struct AudioChunk {
    bool found = false;
    unsigned long long promised = 0;
    bool short_ = false;
    unsigned long long held = 0;
};

AudioChunk audioChunk(SNDFILE* f) {
    char log[8192] = {};
    sf_command(f, SFC_GET_LOG_INFO, log, sizeof log - 1);
    std::istringstream lines(log);
    AudioChunk chunk;
    for (std::string line; std::getline(lines, line);) {
        unsigned long long promised = 0, held = 0;
        char marker[5] = {};
        const int n = std::sscanf(line.c_str(), "%4s : %llu (should be %llu)", marker, &promised, &held);
        if (n < 2 || (std::strcmp(marker, "data") != 0 && std::strcmp(marker, "SSND") != 0)) continue;
        chunk.found = true;
        chunk.promised = promised;
        chunk.short_ = n == 3 && promised > held;
        chunk.held = held;
        return chunk;
    }
    return chunk;
}

// An RF64's audio size, from its ds64 chunk as libsndfile logs it ("Data
// size : N"); -1 without one.
long long ds64DataSize(SNDFILE* f) {
    char log[8192] = {};
    sf_command(f, SFC_GET_LOG_INFO, log, sizeof log - 1);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        unsigned long long size = 0;
        if (std::sscanf(line.c_str(), " Data size : %llu", &size) == 1) return static_cast<long long>(size);
    }
    return -1;
}

// Writers that cannot seek back leave a size in the header they can never
// fill in: 0xFFFFFFFF (ffmpeg), 0x7FFFF000 rounded down to whole frames (sox)
// or 0x7FFFFFFF. Such a file is read to its end.
bool streamingPlaceholder(unsigned long long size, int channels) {
    const unsigned long long sox = 0x7FFFF000ull;
    return size == 0xFFFFFFFFull || size == 0x7FFFFFFFull ||
           (size <= sox && sox - size < 8ull * static_cast<unsigned>(channels));
}

// The offset of a WAV's (or RF64's) audio: the first byte after its data
// chunk's header.
long long wavDataOffset(int fd) {
    unsigned char h[12];
    if (pread(fd, h, 12, 0) != 12 || (std::memcmp(h, "RIFF", 4) != 0 && std::memcmp(h, "RF64", 4) != 0) ||
        std::memcmp(h + 8, "WAVE", 4) != 0)
        return -1;
    long long at = 12;
    for (int chunks = 0; chunks < 256; ++chunks) {
        if (pread(fd, h, 8, at) != 8) return -1;
        const unsigned long long size =
            h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<unsigned long long>(h[7]) << 24);
        if (std::memcmp(h, "data", 4) == 0) return at + 8;
        at += 8 + static_cast<long long>(size + (size & 1));
    }
    return -1;
}

// Sample encodings libsndfile reads and writes headerless.
bool headlessSubtype(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return true;
        default: return false;
    }
}

// Live temporary outputs, for removeUnfinishedOutputs(). A rename happens
// under the lock, so a file is either renamed or removed, never both.
std::mutex& temporariesMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& temporaries() {
    static std::set<std::string> s;
    return s;
}

}  // namespace

std::string inputName(const std::string& path) { return isStandardStream(path) ? "standard input" : path; }
std::string outputName(const std::string& path) { return isStandardStream(path) ? "standard output" : path; }

InputFile::InputFile(const std::string& path) : name_(inputName(path)) {
    if (isStandardStream(path)) {
        requireStandardInput();
        fd_ = STDIN_FILENO;
    } else {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) throw Error(kExitInput, path + ": cannot read: " + systemError(errno));
        if (S_ISDIR(st.st_mode)) throw Error(kExitInput, path + ": is a directory, not an audio file");
        // A FIFO blocks here until its writer comes; a signal still ends the
        // process (the interrupt watchdog).
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw Error(kExitInput, path + ": cannot read: " + systemError(errno));
        ownFd_ = true;
    }
    try {
        openAudio();
    } catch (...) {
        if (file_) sf_close(file_);
        file_ = nullptr;
        if (ownFd_) close(fd_);
        throw;
    }
}

void InputFile::openAudio() {
    struct stat st;
    const bool seekable = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    file_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
    if (!file_) {
        const std::string why = sndfileError(nullptr);
        throw Error(kExitInput, name_ + ": not a readable audio file (" + why + ")");
    }
    // libsndfile's "unknown" for a stream, as its FLAC reader gives it.
    frames_ = info_.frames == SF_COUNT_MAX ? -1 : info_.frames;
    AudioChunk chunk = audioChunk(file_);
    const bool rf64 = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
    const bool wav = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV || rf64;
    if (rf64) {
        // The data chunk's own size is a placeholder; the ds64 chunk holds
        // it, and libsndfile takes that one without measuring it against the
        // file. The same rules as a WAV's size from here on.
        const long long declared = ds64DataSize(file_);
        chunk = AudioChunk{};
        if (declared >= 0) {
            chunk.found = true;
            chunk.promised = static_cast<unsigned long long>(declared);
            // A stream's shortfall shows where its reads end.
            const long long offset = seekable ? wavDataOffset(fd_) : -1;
            if (offset > 0) {
                chunk.held = static_cast<unsigned long long>(std::max(0LL, static_cast<long long>(st.st_size) - offset));
                chunk.short_ = chunk.promised > chunk.held;
            }
        }
    }
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    if (chunk.found && streamingPlaceholder(chunk.promised, info_.channels)) {
        // libsndfile has already cut a file's length to what it holds; a
        // stream's ends where its writer stopped. libsndfile would still stop
        // a stream at the placeholder's 2 or 4 GiB: a WAV's samples follow its
        // header bare, so they are read as such, to the end.
        if (!seekable) {
            const int major = info_.format & SF_FORMAT_TYPEMASK;
            if ((major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && headlessSubtype(subtype))
                openHeadless(subtype, -1);
            frames_ = -1;
        }
    } else if (chunk.found && chunk.promised == 0 && wav && info_.frames == 0) {
        // Some writers leave the data size 0 until they close; one that never
        // closed leaves audio after a header that says there is none.
        const long long offset = seekable ? wavDataOffset(fd_) : -1;
        if (seekable && offset > 0 && offset < st.st_size) {
            if (!headlessSubtype(subtype))
                throw Error(kExitInput, name_ + ": its header says it holds no audio, yet " +
                                            std::to_string(st.st_size - offset) +
                                            " bytes follow, in an encoding that cannot be read without it");
            openHeadless(subtype, offset);
            frames_ = info_.frames;
        } else if (!seekable && headlessSubtype(subtype)) {
            // Whatever follows the header on a stream is its audio.
            openHeadless(subtype, -1);
            frames_ = -1;
        }
    } else if (chunk.short_) {
        throw Error(kExitInput, name_ + ": truncated: its header promises " + std::to_string(chunk.promised) +
                                    " bytes of audio, the file holds " + std::to_string(chunk.held));
    }
}

namespace {

sf_count_t tailLength(void* p) { return static_cast<FileTail*>(p)->length; }

sf_count_t tailSeek(sf_count_t to, int whence, void* p) {
    auto& t = *static_cast<FileTail*>(p);
    t.at = whence == SEEK_SET ? to : whence == SEEK_CUR ? t.at + to : t.length + to;
    return t.at;
}

sf_count_t tailRead(void* buf, sf_count_t n, void* p) {
    auto& t = *static_cast<FileTail*>(p);
    const sf_count_t want = std::max<sf_count_t>(0, std::min(n, t.length - t.at));
    const ssize_t got = pread(t.fd, buf, static_cast<size_t>(want), t.offset + t.at);
    if (got < 0) return 0;
    t.at += got;
    return got;
}

sf_count_t tailTell(void* p) { return static_cast<FileTail*>(p)->at; }

}  // namespace

// The rest of the input read as bare samples of the header's encoding: the
// file from offset on, or a stream from where it is (offset -1).
void InputFile::openHeadless(int subtype, long long offset) {
    sf_close(file_);
    file_ = nullptr;
    SF_INFO raw{};
    raw.samplerate = info_.samplerate;
    raw.channels = info_.channels;
    raw.format = SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
    if (offset >= 0) {
        struct stat st;
        fstat(fd_, &st);
        tail_ = std::make_unique<FileTail>(FileTail{fd_, offset, st.st_size - offset, 0});
        static SF_VIRTUAL_IO io = {tailLength, tailSeek, tailRead, nullptr, tailTell};
        file_ = sf_open_virtual(&io, SFM_READ, &raw, tail_.get());
    } else {
        file_ = sf_open_fd(fd_, SFM_READ, &raw, SF_FALSE);
    }
    if (!file_) throw Error(kExitInput, name_ + ": not a readable audio file (" + sndfileError(nullptr) + ")");
    info_.frames = raw.frames;
}

InputFile::~InputFile() {
    if (file_) sf_close(file_);
    if (ownFd_) close(fd_);
}

std::vector<int> InputFile::channelMap() const {
    std::vector<int> map(static_cast<size_t>(info_.channels), 0);
    if (!sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))))
        map.clear();
    return map;
}

std::optional<unsigned long long> InputFile::timeReference() const {
    SF_BROADCAST_INFO bext{};
    if (!file_ || sf_command(file_, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) != SF_TRUE) return std::nullopt;
    return (static_cast<unsigned long long>(bext.time_reference_high) << 32) | bext.time_reference_low;
}

sf_count_t InputFile::read(float* interleaved, sf_count_t frames) {
    if (frames_ >= 0) frames = std::min(frames, frames_ - position_);
    if (frames <= 0) return 0;
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw Error(kExitInput, name_ + ": read failed at frame " +
                                    std::to_string(position_ + std::max<sf_count_t>(n, 0)) + ": " + sndfileError(file_));
    position_ += n;
    return n;
}

bool standardOutputIsStream() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    // A file opened for appending cannot have its header written at the start.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return flags < 0 || (flags & O_APPEND) || lseek(STDOUT_FILENO, 0, SEEK_CUR) != 0;
}

bool streamable(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV: return headlessSubtype(format & SF_FORMAT_SUBMASK);
        // libsndfile writes these without seeking back.
        case SF_FORMAT_AU:
        case SF_FORMAT_FLAC: return true;
        default: return false;
    }
}

void checkOutputPath(const std::string& path) {
    if (isStandardStream(path)) {
        requireStandardOutput();
        if (isatty(STDOUT_FILENO))
            throw Error(kExitUsage, "-: standard output is a terminal; redirect it or name an output file");
        return;
    }
    const std::string dir = directoryOf(path);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) throw Error(kExitOutput, path + ": cannot write: " + dir + ": " + systemError(errno));
    if (!S_ISDIR(st.st_mode)) throw Error(kExitOutput, path + ": cannot write: " + dir + " is not a directory");
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0)
        throw Error(kExitOutput,
                    path + ": is a symbolic link to nothing (" + systemError(errno) + "); remove it or write elsewhere");
    // Renaming over a device or a directory is never what was meant.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Error(kExitOutput, path + ": exists and is not a regular file");
}

void removeUnfinishedOutputs() {
    // Taken and never given back: the process ends next, and no rename may
    // follow a removal.
    temporariesMutex().lock();
    for (const auto& t : temporaries()) unlink(t.c_str());
}

TempFile::TempFile(const std::string& path) : path_(path) {
    checkOutputPath(path);
    // Through a link to the file it names, so that the link stays a link.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* target = realpath(path.c_str(), nullptr);
        if (!target) throw Error(kExitOutput, path + ": cannot follow the link: " + systemError(errno));
        path_ = target;
        free(target);
    }
    const std::string dir = directoryOf(path_);
    temp_ = dir + "/." + baseName(path_) + ".vantrel-XXXXXX";
    {
        std::lock_guard<std::mutex> lock(temporariesMutex());
        fd_ = mkostemp(&temp_[0], O_CLOEXEC);
        if (fd_ < 0) throw Error(kExitOutput, path + ": cannot write in " + dir + ": " + systemError(errno));
        temporaries().insert(temp_);
    }
    if (stat(path_.c_str(), &st) == 0) {
        // A replaced file keeps its owner where we may give it (root; a group
        // we are in) and its mode; set-id bits only with the owner kept.
        mode_t mode = st.st_mode & 07777;
        const bool given =
            fchown(fd_, st.st_uid, st.st_gid) == 0 || fchown(fd_, static_cast<uid_t>(-1), st.st_gid) == 0;
        struct stat now;
        if (!given || fstat(fd_, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid)
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        fchmod(fd_, mode);
    } else {
        // mkostemp makes the file private; give it the mode a plain create would.
        fchmod(fd_, 0666 & ~processUmask());
    }
}

TempFile::~TempFile() {
    if (done_) return;
    if (fd_ >= 0) close(fd_);
    std::lock_guard<std::mutex> lock(temporariesMutex());
    unlink(temp_.c_str());
    temporaries().erase(temp_);
}

void TempFile::fail(const std::string& why) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    {
        std::lock_guard<std::mutex> lock(temporariesMutex());
        unlink(temp_.c_str());
        temporaries().erase(temp_);
    }
    done_ = true;
    throw Error(kExitOutput, path_ + ": write failed: " + why);
}

void TempFile::commit() {
    if (fsync(fd_) != 0) fail(systemError(errno));
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail(systemError(errno));
    {
        std::lock_guard<std::mutex> lock(temporariesMutex());
        if (rename(temp_.c_str(), path_.c_str()) != 0) {
            const int err = errno;
            unlink(temp_.c_str());
            temporaries().erase(temp_);
            done_ = true;
            throw Error(kExitOutput, path_ + ": write failed: " + systemError(err));
        }
        temporaries().erase(temp_);
    }
    done_ = true;
}

namespace {

void put32(std::string& h, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& h, unsigned v) {
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>((v >> 8) & 0xFF);
}

// A WAV header whose sizes say "unknown, read to the end", as a writer that
// cannot seek back must leave them: sox's 0x7FFFF000 (in whole frames),
// which sox, ffmpeg and libsndfile all read to the end of the stream
// without complaint.
std::string streamedWavHeader(int subtype, int channels, int rate) {
    int bytes = 0, tag = 1;
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: bytes = 1; break;
        case SF_FORMAT_PCM_16: bytes = 2; break;
        case SF_FORMAT_PCM_24: bytes = 3; break;
        case SF_FORMAT_PCM_32: bytes = 4; break;
        case SF_FORMAT_FLOAT: bytes = 4, tag = 3; break;
        case SF_FORMAT_DOUBLE: bytes = 8, tag = 3; break;
        case SF_FORMAT_ALAW: bytes = 1, tag = 6; break;
        case SF_FORMAT_ULAW: bytes = 1, tag = 7; break;
    }
    const bool pcm = tag == 1;
    const std::uint32_t data = 0x7FFFF000u / (bytes * channels) * (bytes * channels);
    std::string h = "RIFF";
    put32(h, data + (pcm ? 36 : 50));
    h += "WAVEfmt ";
    put32(h, pcm ? 16 : 18);
    put16(h, tag);
    put16(h, channels);
    put32(h, rate);
    put32(h, rate * bytes * channels);
    put16(h, bytes * channels);
    put16(h, 8 * bytes);
    if (!pcm) {
        put16(h, 0);
        h += "fact";
        put32(h, 4);
        put32(h, data / (bytes * channels));
    }
    h += "data";
    put32(h, data);
    return h;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, int format, int channels, int rate, const std::vector<int>* channelMap)
    : name_(outputName(path)) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    int fd;
    if (!isStandardStream(path)) {
        temp_ = std::make_unique<TempFile>(path);
        fd = temp_->fd();
    } else {
        fd = STDOUT_FILENO;
        if (standardOutputIsStream()) {
            if (!streamable(format))
                throw Error(kExitUsage, name_ + ": cannot stream this file type; use wav, flac or au");
            if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
                const std::string header = streamedWavHeader(format & SF_FORMAT_SUBMASK, channels, rate);
                if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
                    fail(systemError(errno));
                info.format = SF_FORMAT_RAW | (format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
            }
        }
    }
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file_) fail(sndfileError(nullptr));
    // A stream's WAV header is written by hand, without a mask.
    if (channelMap && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW &&
        !sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(channelMap->data()),
                    static_cast<int>(channelMap->size() * sizeof(int))))
        fail("this file type cannot hold a channel mask");
    // The float formats' PEAK chunk carries the time of writing; without it
    // the same encoding gives the same bytes whenever it is made. Not for
    // AIFF: libsndfile has already written the header with the chunk there,
    // and an output shorter than the chunk (under 4 float frames) would keep
    // stale header bytes as samples.
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF) sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Beyond full scale the PCM writers would wrap; hold it at the limit.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (file_) sf_close(file_);
}

void OutputFile::fail(const std::string& why) {
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (temp_) temp_->fail(why);
    throw Error(kExitOutput, name_ + ": write failed: " + why);
}

void OutputFile::write(const float* interleaved, sf_count_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames) fail(sndfileError(file_));
}

void OutputFile::commit(const std::function<void(int fd)>& finish) {
    // sf_close writes the final header; its failure is a failed file too.
    const int err = sf_close(file_);
    file_ = nullptr;
    if (err != SF_ERR_NO_ERROR) fail(sf_error_number(err));
    if (!temp_) return;
    // libsndfile's FLAC writer starts its stream with the first frame: an
    // input without audio would leave an empty file that nothing can open.
    struct stat st;
    if (fstat(temp_->fd(), &st) == 0 && st.st_size == 0)
        temp_->fail("this output type cannot hold an encoding without audio frames (the input has none)");
    if (finish) {
        try {
            finish(temp_->fd());
        } catch (const std::exception& e) {
            temp_->fail(e.what());
        }
    }
    temp_->commit();
}

int majorFormatForPath(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return 0;
    const std::string ext = path.substr(dot + 1);
    static const struct {
        const char* ext;
        int major;
    } kTypes[] = {{"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV},  {"w64", SF_FORMAT_W64},
                  {"rf64", SF_FORMAT_RF64}, {"aif", SF_FORMAT_AIFF},  {"aiff", SF_FORMAT_AIFF},
                  {"aifc", SF_FORMAT_AIFF}, {"caf", SF_FORMAT_CAF},   {"flac", SF_FORMAT_FLAC},
                  {"au", SF_FORMAT_AU},     {"snd", SF_FORMAT_AU}};
    for (const auto& t : kTypes)
        if (strcasecmp(ext.c_str(), t.ext) == 0) return t.major;
    return 0;
}

const char* subtypeName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8: return "pcm8";
        case SF_FORMAT_PCM_U8: return "pcm8u";
        case SF_FORMAT_PCM_16: return "pcm16";
        case SF_FORMAT_PCM_24: return "pcm24";
        case SF_FORMAT_PCM_32: return "pcm32";
        case SF_FORMAT_FLOAT: return "float";
        case SF_FORMAT_DOUBLE: return "double";
        case SF_FORMAT_ULAW: return "u-law";
        case SF_FORMAT_ALAW: return "A-law";
        case SF_FORMAT_MPEG_LAYER_III: return "MP3";
        case SF_FORMAT_MPEG_LAYER_II: return "MPEG layer II";
        case SF_FORMAT_MPEG_LAYER_I: return "MPEG layer I";
        case SF_FORMAT_VORBIS: return "Vorbis";
        case SF_FORMAT_OPUS: return "Opus";
        case SF_FORMAT_IMA_ADPCM: return "IMA ADPCM";
        case SF_FORMAT_MS_ADPCM: return "MS ADPCM";
        case SF_FORMAT_GSM610: return "GSM 6.10";
        default: return "encoded";
    }
}

bool sameFile(const std::string& input, const std::string& output) {
    struct stat in, out;
    const bool gotIn = isStandardStream(input) ? fstat(STDIN_FILENO, &in) == 0 : stat(input.c_str(), &in) == 0;
    const bool gotOut = isStandardStream(output) ? fstat(STDOUT_FILENO, &out) == 0 : stat(output.c_str(), &out) == 0;
    // Only a regular file can be overwritten by its own reading: two ends of
    // a terminal or of /dev/null are one device, yet nothing is lost there.
    return gotIn && gotOut && S_ISREG(in.st_mode) && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

}  // namespace cli
