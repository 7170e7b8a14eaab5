// One failure, one line: every error the command line reports carries the
// exit status that tells a script what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,     // anything else (out of memory...)
    kExitUsage = 2,       // unknown option, bad or out-of-range value, wrong arguments
    kExitInput = 3,       // missing, unreadable or unsuitable input audio
    kExitModule = 4,      // the plug-in module cannot be loaded or gives no effect
    kExitOutput = 5,      // output cannot be written (directory, disk full, file size limit)
    kExitDelivery = 6,    // measured, and a loudness delivery standard is not met
    kExitInterrupted = 130,
};

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace cli
