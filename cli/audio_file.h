// Audio files through libsndfile. Outputs are written to a temporary file
// beside the destination and renamed over it only once complete, so a failed
// run never leaves a partial file under the final name. "-" names standard
// input or output; there a failure can only be reported, on stderr.
#pragma once

#include <sndfile.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct FileTail;

// "-": standard input as IN, standard output as OUT.
inline bool isStandardStream(const std::string& path) { return path == "-"; }
// What messages call a path.
std::string inputName(const std::string& path);
std::string outputName(const std::string& path);

class InputFile {
public:
    explicit InputFile(const std::string& path);  // throws Error(kExitInput)
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The name for messages ("standard input" for "-").
    const std::string& path() const { return name_; }
    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }
    // -1 for a stream whose header could not know its length: read to its end.
    sf_count_t frames() const { return frames_; }
    int format() const { return info_.format; }
    // libsndfile's channel map from the file's mask or layout chunk; empty without one.
    std::vector<int> channelMap() const;
    // The bext chunk's time reference (samples since midnight), if there is one.
    std::optional<unsigned long long> timeReference() const;
    // Reads up to frames interleaved frames, fewer only at the end of the
    // audio; throws on a read error.
    sf_count_t read(float* interleaved, sf_count_t frames);

private:
    void openAudio();
    void openHeadless(int subtype, long long offset);
    std::string name_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::unique_ptr<FileTail> tail_;
    int fd_ = -1;
    bool ownFd_ = false;
    sf_count_t frames_ = -1;
    sf_count_t position_ = 0;
};

// A file written beside its destination and renamed over it once complete.
// The destination is followed through a symbolic link, which stays as it is;
// a replaced file's mode (and owner, where the system lets us) carries over,
// a new one gets the mode the umask gives.
class TempFile {
public:
    explicit TempFile(const std::string& path);  // throws Error(kExitOutput)
    ~TempFile();                                  // without commit(): removes it
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    void commit();  // sync, close and rename into place; throws
    [[noreturn]] void fail(const std::string& why);

private:
    std::string path_;  // the destination, links followed
    std::string temp_;
    int fd_ = -1;
    bool done_ = false;
};

// Removes every temporary output not yet renamed into place; for a process
// ending on a signal.
void removeUnfinishedOutputs();

class OutputFile {
public:
    // format: a full libsndfile format (major | subtype). channelMap, when
    // given, is written as the file's channel mask (WAVEX, AIFF, CAF).
    // Throws Error(kExitOutput).
    // path "-" writes standard output: a WAV stream with placeholder sizes
    // where it cannot seek, the complete file where it is one.
    OutputFile(const std::string& path, int format, int channels, int rate, const std::vector<int>* channelMap = nullptr);
    ~OutputFile();  // without commit(): removes the temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* interleaved, sf_count_t frames);  // throws on a short write
    // Flush, sync and rename into place. finish, when given, first works on
    // the complete file (read and write) to add what libsndfile does not
    // write; a throw from it fails the output.
    void commit(const std::function<void(int fd)>& finish = {});
    // Whether commit's finish runs: not for standard output.
    bool finishes() const { return temp_ != nullptr; }

private:
    [[noreturn]] void fail(const std::string& why);
    std::string name_;
    std::unique_ptr<TempFile> temp_;  // none for standard output
    SNDFILE* file_ = nullptr;
};

// Throws Error(kExitOutput) unless path can be created or replaced: its
// directory exists, and it is absent or a regular file (through a link).
// For "-", Error(kExitUsage) when standard output is a terminal.
void checkOutputPath(const std::string& path);

// Standard output cannot seek (a pipe, a FIFO, a socket): formats are limited
// to what can be written in one pass.
bool standardOutputIsStream();
// Whether format can be written where the output cannot seek.
bool streamable(int format);

// Output container from a file name's extension, or 0.
int majorFormatForPath(const std::string& path);
const char* subtypeName(int format);
// Whether reading input would read the file output writes: the same
// existing regular file, also through links; "-" is standard input as the
// input, standard output as the output.
bool sameFile(const std::string& input, const std::string& output);

}  // namespace cli
