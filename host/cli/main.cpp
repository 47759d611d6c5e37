// vornak: decode SPI captures as TRF7970A traffic through the Vornak plug-in.
#include <malloc.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <AnalyzerHelpers.h>

#include "host/cli/Commands.h"
#include "host/cli/ExitStatus.h"
#include "host/cli/PlainHelp.h"
#include "host/io/Errors.h"
#include "host/io/Text.h"

namespace {

constexpr const char* kExitStatuses =
    "Exit status: 0 success; 1 an output could not be written (missing folder, no permission, full disk),\n"
    "and nothing of it is left; 2 bad input, settings or usage, refused before any output is made (a\n"
    "capture whose transitions would pass the memory budget, --max-memory, among them); 3 out of memory,\n"
    "and nothing is written; 4 check --fail-on found a finding of that severity or worse (every output\n"
    "written); 70 internal error (an output came out short of what the run produced, or\n"
    "another fault of vornak's own), and nothing is written; 130 interrupted by Ctrl-C, 143 by SIGTERM,\n"
    "129 by SIGHUP: no file is made or replaced; an export, bubble or tabular output on standard output\n"
    "or a pipe ends on a whole line.\n"
    "Errors and warnings go to standard error, after 'vornak:'.";

// Every command's help ends with the exit statuses, after its own notes.
void ShowExitStatuses(CLI::App& parent) {
    for (CLI::App* command : parent.get_subcommands([](CLI::App*) { return true; })) {
        const std::string own = command->get_footer();
        command->footer(own.empty() ? kExitStatuses : own + "\n\n" + kExitStatuses);
        ShowExitStatuses(*command);
    }
}

// What a command printed must reach standard output: a full disk or a
// broken pipe there is a failure to write, not a success.
int Finish(int status) {
    errno = 0;
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
    if (!failed) return status;
    const int error = errno;
    // A reader that went away is told nothing, as other filters do.
    if (error == EPIPE) return status == vornak::kExitOk ? vornak::kExitWriteFailure : status;
    std::cerr << "vornak: cannot write standard output" << (error != 0 ? ": " : "")
              << (error != 0 ? std::strerror(error) : "") << "\n";
    return status == vornak::kExitOk ? vornak::kExitWriteFailure : status;
}

// An error is one line; the lines after it in a message (a capture's
// channels, say) are notes that follow it.
void PrintError(const std::string& message) {
    if (message.empty()) return;
    std::size_t start = 0;
    for (bool first = true; start <= message.size(); first = false) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        if (end > start)
            std::cerr << (first ? "vornak: " : "vornak: note: ") << message.substr(start, end - start)
                      << "\n";
        start = end + 1;
    }
}

// "vornak decode", for a message that has nothing closer to name.
std::string CommandLine(CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands())
        return "vornak " + command->get_name();
    return "vornak";
}

constexpr int kOwnMappingFrom = 256 << 10;

} // namespace

// The set-up before the catch ladder throws only for a fault of the program's
// own (an option declared twice) or no memory at all: either ends it as abort
// would.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    // A reader that goes away (`vornak decode ... | head`) is a failed write
    // like any other: reported, with the staging files removed, rather than
    // a death by SIGPIPE that leaves them behind.
    std::signal(SIGPIPE, SIG_IGN);
    // Transitions and frames are freed behind the worker as it goes, in
    // blocks of a few MiB allocated on one thread and freed on another. The
    // allocator would take a freed block as the sign to serve the next ones
    // from its heaps, where freed memory stays with the process: a fixed
    // threshold keeps every large block a mapping of its own, given back
    // when freed, so that memory stays flat however long the capture.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    CLI::App app{"vornak: decodes logic-analyzer captures of an SPI bus as TRF7970A NFC/RFID "
                 "transceiver traffic, through the Vornak analyzer plug-in.",
                 "vornak"};
    app.set_version_flag("-V,--version", std::string("vornak ") + VORNAK_VERSION);
    app.require_subcommand(1);
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return "vornak: " + vornak::UsageErrorLine(*failed, e) + "\n";
    });
    vornak::AddPluginCommand(app);
    vornak::AddInfoCommand(app);
    // One stop token for the run, Ctrl-C routed to it; the commands that run
    // long look at it.
    vornak::StopToken stop;
    const vornak::InterruptHandler interrupts(stop);
    vornak::AddDecodeCommand(app, stop);
    vornak::AddRfCommand(app, stop);
    vornak::AddCheckCommand(app, stop);
    vornak::AddSettingsCommand(app);
    vornak::AddSimulateCommand(app, stop);
    vornak::AddViewCommand(app, stop);
    app.footer(std::string(kExitStatuses) + "\nRun 'vornak COMMAND --help' for the options of a command.");
    ShowExitStatuses(app);
    vornak::UsePlainHelp(app);
    try {
        // An option before any command is not a command that is missing.
        if (argc > 1 && argv[1][0] == '-') {
            const std::string first = argv[1];
            if (first != "-h" && first != "--help" && first != "-V" && first != "--version")
                throw vornak::CommandError(vornak::Failure::BadInput, "unknown option " +
                                                                          first.substr(0, first.find('=')) +
                                                                          " (see 'vornak --help')");
        }
        // A mistyped command would otherwise only hear that one is required.
        if (argc > 1 && argv[1][0] != '-') {
            bool found = false;
            for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
                found = found || command->get_name() == argv[1];
            if (!found)
                throw vornak::CommandError(vornak::Failure::BadInput, std::string("unknown command '") +
                                                                          argv[1] + "'; the commands are " +
                                                                          vornak::CommandList(app));
        }
        app.parse(argc, argv);
    } catch (const vornak::CommandExit& e) {
        return Finish(e.status);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return Finish(status == 0 ? vornak::kExitOk : vornak::kExitBadInput);
    } catch (const std::exception& e) {
        const vornak::Ending ending = vornak::EndingOf(e, CommandLine(app), stop.Signal());
        PrintError(ending.message);
        return Finish(ending.status);
    }
    return Finish(vornak::kExitOk);
}
