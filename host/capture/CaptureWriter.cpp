#include "host/capture/CaptureWriter.h"

#include <ostream>
#include <streambuf>

#include "host/capture/CaptureError.h"
#include "host/capture/RawWriter.h"
#include "host/capture/VcdWriter.h"
#include "host/capture/ZipWriter.h"
#include "host/io/Errors.h"
#include "host/io/OutputFile.h"
#include "host/io/Text.h"

namespace vornak {

namespace {

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return AsciiLower(path.substr(dot));
}

// Hands a text stream on to the output file in blocks, so that a long VCD is
// never held in memory whole.
void StopIfInterrupted(const std::function<bool()>& interrupted) {
    if (interrupted && interrupted()) Interrupted();
}

class OutputFileBuffer : public std::streambuf {
  public:
    OutputFileBuffer(OutputFile& file, const std::function<bool()>& interrupted)
        : mFile(file), mInterrupted(interrupted) {
        setp(mBlock, mBlock + sizeof mBlock);
    }
    ~OutputFileBuffer() override = default;
    OutputFileBuffer(const OutputFileBuffer&) = delete;
    OutputFileBuffer& operator=(const OutputFileBuffer&) = delete;

    // Write failures throw from OutputFile, past the stream.
    void Flush() { sync(); }

  protected:
    int_type overflow(int_type c) override {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    // A Ctrl-C ends the file between two blocks; unwinding removes it.
    int sync() override {
        StopIfInterrupted(mInterrupted);
        mFile.Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(mBlock, mBlock + sizeof mBlock);
        return 0;
    }

  private:
    OutputFile& mFile;
    const std::function<bool()>& mInterrupted;
    char mBlock[1 << 16];
};

} // namespace

CaptureFileFormat CaptureFileFormatOf(const std::string& path, const std::string& format) {
    const std::string name = format.empty() ? LowerExtension(path) : "." + AsciiLower(format);
    if (name == ".vcd") return CaptureFileFormat::Vcd;
    if (name == ".sr") return CaptureFileFormat::SigrokSession;
    if (name == ".bin") return CaptureFileFormat::RawBinary;
    if (!format.empty()) CaptureFailure("--format " + format + ": the formats are vcd, sr and bin");
    if (path == "-") CaptureFailure("standard output has no extension: give --format vcd, sr or bin");
    CaptureFailure("cannot tell the format of " + path +
                   ": name it .vcd (Value Change Dump), .sr (sigrok session) or .bin (raw samples), or give "
                   "--format");
}

namespace {

// A text or byte stream into the output in blocks, whole or not at all.
template <typename WriteTo>
void WriteStreamed(const std::string& path, const std::function<bool()>& interrupted, WriteTo writeTo) {
    OutputFile file(path);
    OutputFileBuffer buffer(file, interrupted);
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    writeTo(out);
    buffer.Flush();
    StopIfInterrupted(interrupted);
    file.Commit();
}

} // namespace

void WriteCaptureFile(CaptureSource& source, const std::string& path, const CaptureWriteOptions& options) {
    const CaptureFileFormat format = CaptureFileFormatOf(path, options.format);
    const sdkhost::Capture& header = source.Header();
    const std::function<bool()>& interrupted = options.interrupted;
    switch (format) {
    case CaptureFileFormat::Vcd:
        WriteStreamed(path, interrupted,
                      [&](std::ostream& out) { WriteVcd(source, out, options.stretchSamples); });
        break;
    case CaptureFileFormat::RawBinary:
        RawUnitSize(header); // refused before any byte is written
        WriteStreamed(path, interrupted,
                      [&](std::ostream& out) { WriteRawSamples(source, out, options.stretchSamples); });
        break;
    case CaptureFileFormat::SigrokSession: {
        CheckSigrokLines(header); // refused before any byte is written
        const std::time_t made = options.made != 0 ? options.made : std::time(nullptr);
        OutputFile file(path);
        // libzip goes back to each member's header: a staged file takes
        // that, anything else gets the archive whole at the end.
        if (file.Staged()) {
            ZipFile archive(file.WritePath(), file.Name());
            WriteSigrokSession(source, archive, options.chunkSamples, made, interrupted);
            archive.Close();
        } else {
            ZipInMemory archive;
            WriteSigrokSession(source, archive, options.chunkSamples, made, interrupted);
            file.Write(archive.Bytes());
        }
        StopIfInterrupted(interrupted);
        file.Commit();
        break;
    }
    }
}

void WriteCaptureFile(const sdkhost::Capture& capture, const std::string& path,
                      const std::function<bool()>& interrupted, const std::string& format) {
    WholeCapture source(capture);
    CaptureWriteOptions options;
    options.format = format;
    options.interrupted = interrupted;
    WriteCaptureFile(source, path, options);
}

} // namespace vornak
