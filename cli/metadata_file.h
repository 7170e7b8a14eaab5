// The model of cli/metadata.h read from and written into the containers:
// RIFF (WAV, RF64), W64, AIFF, FLAC. libsndfile writes the audio; the
// metadata goes in once the file is complete, the audio moved where chunks
// must precede it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/metadata.h"

namespace cli {

// What path holds besides its audio. format: libsndfile's for the file;
// frames: its length, -1 unknown (markers past the end are left out).
// Bad metadata never throws: it is left out with a line in problems.
// Standard input ("-") is read only when it is a regular file.
Metadata readMetadata(const std::string& path, int format, long long frames);

// What an output of format keeps of m, one line per item, and what it
// cannot hold; the writer follows the same rules.
struct Carriage {
    std::vector<std::string> carried;
    std::vector<std::string> left;  // "iXML (FLAC has no place for it)"
};
Carriage describeCarriage(const Metadata& m, int format, int rate);

// Whether a WAV output should be written as WAVE_FORMAT_EXTENSIBLE to keep
// the mask m came with.
bool wantsExtensible(const Metadata& m, int format);

// Puts m into the complete file of format open read-write on fd, as far as
// its type holds it. Answers "" when written, or why nothing was (the file
// too large for its type to hold more), before anything changed. Throws
// std::runtime_error when the file cannot be read back or written.
std::string writeMetadata(int fd, int format, const Metadata& m);

// Bits per sample of a libsndfile format, for the coding history; 0 coded.
int bitsOfFormat(int format);

class OutputFile;
// Lists what out (of format) carries of m and what it cannot, and sets
// finish, for out.commit, to write it; standard output, written in one
// pass, carries none. m and left must outlive the commit.
void addMetadata(const OutputFile& out, const Metadata& m, int format, int rate, std::vector<std::string>& carried,
                 std::vector<std::string>& left, std::function<void(int)>& finish);

}  // namespace cli
