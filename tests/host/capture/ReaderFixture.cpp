/*
 * Builds capture files in a temporary folder that belongs to one test object and reads them back
 * for comparison. A session goes from its device lines through the metadata text and the zip
 * writer to a path, which the test then hands to Read or ReadError. The sample generators are
 * seeded, and the sample-by-sample search for changes gives the expected transitions for the same
 * bytes.
 */
#include "ReaderFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"

namespace readertest {

std::string SrMetadataText(const std::string& deviceLines) {
    return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n" + deviceLines;
}

ReaderTest::ReaderTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornak-readers-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the
    // pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mDir = pattern;
}

ReaderTest::~ReaderTest() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
}

std::string ReaderTest::Write(const std::string& name, const std::string& content) {
    const std::string path = mDir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string ReaderTest::WriteZip(const std::string& name, const std::vector<ZipEntry>& entries) {
    const std::string path = mDir + "/" + name;
    testsupport::WriteZip(path, entries);
    return path;
}

std::string ReaderTest::WriteSession(const std::string& name, const std::string& deviceLines,
                                     const std::vector<std::string>& chunks) {
    std::vector<ZipEntry> entries{{"version", "2"}, {"metadata", SrMetadataText(deviceLines)}};
    // Chunk names count from 1, so chunks[0] becomes logic-1-1.
    for (std::size_t i = 0; i < chunks.size(); ++i)
        entries.push_back({"logic-1-" + std::to_string(i + 1), chunks[i]});
    return WriteZip(name, entries);
}

std::shared_ptr<sdkhost::Capture> ReaderTest::Read(const std::string& path,
                                                   const vornak::ReadOptions& options) {
    return vornak::ReadCapture(path, options);
}

// An exception of another type is not caught here and fails the test through GoogleTest.
std::string ReaderTest::ReadError(const std::string& path, const vornak::ReadOptions& options) {
    try {
        vornak::ReadCapture(path, options);
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
        return e.what();
    }
    ADD_FAILURE() << "reading " << path << " succeeded";
    return "";
}

const sdkhost::CaptureLine& LineNamed(const sdkhost::Capture& capture, const std::string& name) {
    for (const auto& line : capture.lines)
        if (line.name == name) return line;
    ADD_FAILURE() << "no line " << name;
    // Static, so that the returned reference stays valid; a line that is found lies inside the
    // capture, which must outlive the reference.
    static const sdkhost::CaptureLine kNone;
    return kNone;
}

std::vector<std::string> Names(const sdkhost::Capture& capture) {
    std::vector<std::string> names;
    for (const auto& line : capture.lines)
        names.push_back(line.name);
    return names;
}

bool HasWarning(const sdkhost::Capture& capture, const std::string& word) {
    for (const auto& w : capture.warnings)
        if (w.find(word) != std::string::npos) return true;
    return false;
}

std::vector<std::vector<U64>> NaiveTransitions(const std::string& samples, unsigned unit, unsigned bits) {
    std::vector<std::vector<U64>> out(bits);
    U64 last = 0;
    // The division leaves out a part sample at the end.
    for (std::size_t s = 0; s < samples.size() / unit; ++s) {
        U64 v = 0;
        for (unsigned b = 0; b < unit; ++b)
            v |= U64{static_cast<U8>(samples[s * unit + b])} << (8 * b);
        for (unsigned bit = 0; bit < bits; ++bit)
            if (s > 0 && ((v ^ last) >> bit & 1)) out[bit].push_back(s);
        last = v;
    }
    return out;
}

std::string SparseSamples(std::size_t count, unsigned unit, unsigned seed) {
    std::mt19937 random(seed);
    std::string samples(count * unit, '\0');
    std::string current(unit, '\0');
    for (std::size_t s = 0; s < count; ++s) {
        // Samples 991 to 999 of each thousand flip one bit every time, the others about once in
        // 97.
        if (random() % 97 == 0 || (s % 1000 > 990))
            current[random() % unit] ^= static_cast<char>(1u << (random() % 8));
        samples.replace(s * unit, unit, current);
    }
    return samples;
}

std::string BusySamples(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string samples(count, '\0');
    char held = 0;
    for (std::size_t s = 0; s < count; ++s) {
        // Of every three blocks of 4096 samples, two are random and the third holds the last
        // level.
        if (s / 4096 % 3 != 2) held = static_cast<char>(random());
        samples[s] = held;
    }
    return samples;
}

} // namespace readertest
