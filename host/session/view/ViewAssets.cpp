/*
 * Gives the page's style sheet and scripts as string views over byte arrays linked into the
 * program. Nothing is copied or read from disk, and the arrays last as long as the program, so a
 * view may be kept freely.
 */
#include "host/session/view/ViewAssets.h"

#include <cstddef>

namespace vornak::view {

namespace assets {
// Defined in the source that Embed.cmake generates at build time.
extern const unsigned char kReportCss[];
// The extern matters: a const at namespace scope is otherwise private to its own source file, and
// the linker would not join the two.
extern const std::size_t kReportCssSize;
extern const unsigned char kReportLogicJs[];
extern const std::size_t kReportLogicJsSize;
extern const unsigned char kReportTranscriptJs[];
extern const std::size_t kReportTranscriptJsSize;
extern const unsigned char kReportWaveJs[];
extern const std::size_t kReportWaveJsSize;
extern const unsigned char kReportServedJs[];
extern const std::size_t kReportServedJsSize;
extern const unsigned char kReportJs[];
extern const std::size_t kReportJsSize;
} // namespace assets

namespace {
// The size is passed along because the arrays are declared without a length, and so no closing
// zero byte is needed.
std::string_view View(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}
} // namespace

std::string_view ReportStyles() { return View(assets::kReportCss, assets::kReportCssSize); }
std::string_view ReportLogicScript() { return View(assets::kReportLogicJs, assets::kReportLogicJsSize); }
std::string_view ReportTranscriptScript() {
    return View(assets::kReportTranscriptJs, assets::kReportTranscriptJsSize);
}
std::string_view ReportWaveScript() { return View(assets::kReportWaveJs, assets::kReportWaveJsSize); }
std::string_view ReportServedScript() { return View(assets::kReportServedJs, assets::kReportServedJsSize); }
std::string_view ReportPageScript() { return View(assets::kReportJs, assets::kReportJsSize); }

} // namespace vornak::view
