#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/errors.h"

namespace cli {
namespace {

bool usable[3] = {true, true, true};

// Whether fd is open with the access the stream needs.
bool openFor(int fd, bool write) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int mode = flags & O_ACCMODE;
    return mode == O_RDWR || mode == (write ? O_WRONLY : O_RDONLY);
}

}  // namespace

void reserveStandardStreams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) {
            usable[fd] = openFor(fd, fd != 0);
            continue;
        }
        usable[fd] = false;
        // Opened against its direction: a read or write that slips through
        // fails rather than reads nothing or loses what it writes.
        const int null = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

void requireStandardInput() {
    if (!usable[0])
        throw Error(kExitInput, "standard input: is closed or not open for reading");
}

void requireStandardOutput() {
    if (!usable[1])
        throw Error(kExitOutput, "standard output: is closed or not open for writing; name an output file");
}

int finishStandardOutput(int status) {
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int err = errno;
    // A closed standard output holds nothing to lose.
    if (!usable[1] && flushed) return status;
    if (std::fclose(stdout) == 0 && flushed) return status;
    std::fprintf(stderr, "vantrel: standard output: write failed: %s\n",
                 !usable[1] ? "it is closed or not open for writing" : std::strerror(flushed ? errno : err));
    return status == kExitOk || status == kExitFailure ? kExitOutput : status;
}

}  // namespace cli
