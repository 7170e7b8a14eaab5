// vantrel: the offline Lt/Rt encoder that hosts the plug-in module.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/interrupt.h"
#include "cli/standard_streams.h"

namespace {

int run(int argc, char** argv) {
    try {
        const cli::Arguments args = cli::parseArguments(argc - 1, argv + 1);
        if (args.version) {
            std::printf("vantrel %s\n", VANTREL_VERSION);
            return cli::kExitOk;
        }
        if (args.help || args.command == "help") {
            // `vantrel encode --help`, `vantrel help encode`: that command's part.
            std::string topic = args.command == "help" ? "" : args.command;
            if (args.command == "help" && !args.positional.empty()) topic = args.positional[0];
            std::fputs(cli::usageText(topic).c_str(), stdout);
            return cli::kExitOk;
        }
        if (args.command.empty()) {
            std::fputs(cli::usageText().c_str(), stderr);
            return cli::kExitUsage;
        }
        if (args.command == "encode") return cli::runEncode(args);
        if (args.command == "encode-stems") return cli::runEncodeStems(args);
        if (args.command == "info") return cli::runInfo(args);
        if (args.command == "plot") return cli::runPlot(args);
        if (args.command == "demo") return cli::runDemo(args);
        if (args.command == "decode") return cli::runDecode(args);
        if (args.command == "check") return cli::runCheck(args);
        throw cli::Error(cli::kExitUsage, args.command + ": unknown command (see vantrel --help)");
    } catch (const cli::Error& e) {
        // A call a signal cut short fails with its own error (EINTR, a short
        // read); that is the interrupt, whichever command it was.
        if (cli::interrupted.load()) return cli::kExitInterrupted;
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return e.code();
    } catch (const std::exception& e) {
        if (cli::interrupted.load()) return cli::kExitInterrupted;
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return cli::kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: none may become 0, 1 or 2.
    cli::reserveStandardStreams();
    // A file size limit must fail the write, not kill the process with a
    // half-written temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // Likewise a reader of standard output that goes away: the write fails
    // and says so, rather than the process vanishing without a word.
    std::signal(SIGPIPE, SIG_IGN);
    cli::handleInterrupts();
    int status = run(argc, argv);
    if (cli::interrupted.load() && status != cli::kExitOk) {
        std::fputs("vantrel: interrupted\n", stderr);
        status = cli::kExitInterrupted;
    }
    return cli::finishStandardOutput(status);
}
