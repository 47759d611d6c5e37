// vornak: decode SPI captures as TRF7970A traffic through the Vornak plug-in.
#include <iostream>

#include <AnalyzerHelpers.h>
#include <host/AnalyzerHost.h>

#include "host/Commands.h"
#include "host/Errors.h"

int main(int argc, char** argv) {
    CLI::App app{"vornak: decodes logic-analyzer captures of an SPI bus as TRF7970A NFC/RFID "
                 "transceiver traffic, through the Vornak analyzer plug-in.",
                 "vornak"};
    app.set_version_flag("--version", std::string("vornak ") + VORNAK_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 success; 1 an output could not be written; 2 bad input, settings or usage;\n"
               "130 interrupted (Ctrl-C).\n"
               "Run 'vornak COMMAND --help' for the options of a command.");
    // Subcommands must be registered before parse, which knows no others. The chosen command also
    // runs inside parse, so the handlers below cover its whole work.
    vornak::AddPluginCommand(app);
    vornak::AddInfoCommand(app);
    vornak::AddDecodeCommand(app);
    vornak::AddSettingsCommand(app);
    vornak::AddSimulateCommand(app);
    vornak::AddViewCommand(app);
    // The handlers go from specific to general. CLI::ParseError is itself a std::exception, so
    // with the last handler first even --help would end as kExitWriteFailure.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too; exit prints the text and gives 0 for those.
        // Its other codes are folded into kExitBadInput to match the footer.
        int status = app.exit(e);
        return status == 0 ? 0 : vornak::kExitBadInput;
    } catch (const vornak::CommandError& e) {
        std::cerr << "vornak: " << e.what() << "\n";
        return e.Status();
    } catch (const sdkhost::HostError& e) {
        std::cerr << "vornak: " << e.what() << "\n";
        return vornak::kExitBadInput;
    } catch (const std::exception& e) {
        std::cerr << "vornak: " << e.what() << "\n";
        return vornak::kExitWriteFailure;
    }
    return 0;
}
