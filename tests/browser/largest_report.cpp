// Writes the report of a bundled example with its data padded (a string of
// the table that nothing shows, so that the page's own text stays small) to
// exactly the bytes asked for, through the writer's own
// limit: the browser test opens the largest page the writer accepts, and
// checks that one byte more is refused.
//   largest_report PLUGIN CAPTURE BYTES OUT.html
// Exit status 0: written; 2: refused, the message on standard error.
#include <fstream>
#include <iostream>

#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/ReportWriter.h"

int main(int argc, char** argv) {
    using namespace vornak;
    if (argc != 5) {
        std::cerr << "usage: largest_report PLUGIN CAPTURE BYTES OUT.html\n";
        return 64;
    }
    const std::string capture = argv[2];
    const std::size_t bytes = std::stoull(argv[3]);
    DecodeSession session(argv[1]);
    const ReadOptions read;
    const RangeOptions range;
    const SettingsOptions settings;
    const std::optional<U64> trigger;
    PrepareSession(session, {capture, read, range, settings, trigger});
    session.Run(false);
    view::ReportData data = view::GatherReport(session.Host(), view::ReportOptions());
    const std::size_t unpadded = view::ReportDataJson(data).size() + std::string(",\"\"").size();
    if (bytes < unpadded) {
        std::cerr << "largest_report: the example's data alone takes " << unpadded << " bytes\n";
        return 64;
    }
    data.strings.Add(std::string(bytes - unpadded, 'x'));
    try {
        const std::string html = view::RenderReport(data);
        std::ofstream(argv[4], std::ios::binary) << html;
        std::cout << "wrote " << argv[4] << ": " << view::ReportDataJson(data).size() << " bytes of data\n";
        return 0;
    } catch (const CommandError& e) {
        std::cerr << "vornak: " << e.what() << "\n";
        return 2;
    }
}
