// Standard input, output and error as the commands use them: checked once at
// start, before anything else takes a descriptor, and standard output's
// writes and close checked at the end.
#pragma once

namespace cli {

// Call first thing in main. A closed 0, 1 or 2 is filled with /dev/null so
// that no descriptor the process opens later (a wake-up pipe, a file) takes
// its place and is read or written as that stream; the stream is remembered
// as unusable.
void reserveStandardStreams();

// Throw Error(kExitInput) / Error(kExitOutput) when the stream was closed at
// start or is not open for reading / writing.
void requireStandardInput();
void requireStandardOutput();

// Flushes and closes standard output. On a failed or short write, or a
// failed close, says so on stderr and answers kExitOutput; else status.
int finishStandardOutput(int status);

}  // namespace cli
