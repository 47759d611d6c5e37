// A sigrok chunk is checked and scanned a piece at a time: a chunk of
// several pieces reads whole, with every change on either side of a piece's
// end, and one whose data does not match the CRC its archive records is
// still refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "host/capture/Readers.h"
#include "host/cli/ExitStatus.h"
#include "host/io/Errors.h"

namespace {

constexpr std::size_t kSamples = 700000; // about three pieces

// Bit 0 toggles every 997 samples (so changes fall near the pieces' ends);
// the other bits carry no channel and are scrambled, so that any 64 samples
// in a row are found once in the file.
std::vector<U8> Samples() {
    std::vector<U8> samples(kSamples);
    U8 level = 0;
    for (std::size_t i = 0; i < kSamples; ++i) {
        if (i % 997 == 0 && i != 0) level ^= 1;
        samples[i] = static_cast<U8>(level | (((i * 2654435761u) >> 13) & 0xFE));
    }
    return samples;
}

std::string WriteSession(const std::string& name, const std::vector<U8>& samples) {
    const std::string path = ::testing::TempDir() + name;
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(zip, nullptr);
    static const std::string version = "2";
    static const std::string metadata =
        "[device 1]\ncapturefile=logic-1\ntotal probes=1\nsamplerate=1 MHz\nprobe1=D\nunitsize=1\n";
    const auto add = [zip](const char* entry, const void* data, std::size_t size) {
        zip_source_t* source = zip_source_buffer(zip, data, size, 0);
        const zip_int64_t index = zip_file_add(zip, entry, source, 0);
        ASSERT_GE(index, 0);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    };
    add("version", version.data(), version.size());
    add("metadata", metadata.data(), metadata.size());
    add("logic-1-1", samples.data(), samples.size());
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

std::shared_ptr<sdkhost::Capture> Read(const std::string& path) {
    vornak::InputFile file(path);
    return vornak::ReadSigrokSession(file, vornak::ReadOptions{}, 1);
}

TEST(SessionChunk, ChangesOnEitherSideOfAPieceEndAreAllFound) {
    const auto capture = Read(WriteSession("pieces.sr", Samples()));
    ASSERT_EQ(capture->lines.size(), 1u);
    std::vector<U64> expected;
    for (U64 s = 997; s < kSamples; s += 997)
        expected.push_back(s);
    EXPECT_EQ(capture->lines[0].transitions, expected);
    EXPECT_EQ(capture->sampleCount, kSamples);
}

TEST(SessionChunk, ADifferentRecordedCrcFailsTheCheck) {
    const std::vector<U8> samples = Samples();
    const std::string good = WriteSession("good.sr", samples);
    std::FILE* f = std::fopen(good.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<U8> bytes(1 << 21);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // The chunk's CRC, in its local header and in the central directory,
    // made one bit different: the archive stays consistent, the data not.
    const auto crc = static_cast<U32>(crc32(0, samples.data(), static_cast<uInt>(samples.size())));
    const U8 recorded[4] = {static_cast<U8>(crc), static_cast<U8>(crc >> 8), static_cast<U8>(crc >> 16),
                            static_cast<U8>(crc >> 24)};
    int patched = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), recorded, recorded + 4)) != bytes.end();
         ++patched)
        *at++ ^= 1;
    ASSERT_EQ(patched, 2);
    const std::string bad = ::testing::TempDir() + "bad.sr";
    f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    try {
        Read(bad);
        FAIL() << "a chunk that does not match its CRC was read";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(vornak::ExitStatusOf(e), vornak::kExitBadInput);
        EXPECT_NE(std::string(e.what()).find("logic-1-1: corrupt: its CRC does not match"), std::string::npos)
            << e.what();
    }
}

} // namespace
