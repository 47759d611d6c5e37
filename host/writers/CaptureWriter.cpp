/*
 * Picks a writer from the path's extension, builds the whole output in memory and only then hands
 * it to an OutputFile. Because the format is settled first, an unsupported name is refused before
 * the capture is rendered.
 */
#include "host/writers/CaptureWriter.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "host/Errors.h"
#include "host/OutputFile.h"
#include "host/writers/SigrokSessionWriter.h"
#include "host/writers/VcdWriter.h"

namespace vornak {

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "run.1/out" has no extension, while
    // "run.1/Out.VCD" yields ".vcd".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

CaptureFileFormat CaptureFileFormatOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".vcd") return CaptureFileFormat::Vcd;
    if (ext == ".sr") return CaptureFileFormat::SigrokSession;
    BadInput("cannot tell the format of " + path +
             ": name it .vcd (Value Change Dump) or .sr (sigrok session)");
}

void WriteCaptureFile(const sdkhost::Capture& capture, const std::string& path) {
    const CaptureFileFormat format = CaptureFileFormatOf(path);
    std::string bytes;
    switch (format) {
    case CaptureFileFormat::Vcd: {
        std::ostringstream out;
        WriteVcd(capture, out);
        bytes = out.str();
        break;
    }
    case CaptureFileFormat::SigrokSession:
        bytes = SigrokSession(capture);
        break;
    }
    // Opened only once the bytes exist, so an exception while rendering leaves the destination
    // untouched; Commit must come last.
    OutputFile file(path);
    file.Write(bytes);
    file.Commit();
}

} // namespace vornak
