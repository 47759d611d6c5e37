// The archive made as libzip reads each member from its callback, against
// the one libzip makes of the same members held in memory, as sessions were
// written before they streamed: byte for byte, in memory and into a file.
#include <gtest/gtest.h>
#include <zip.h>

#include <utility>
#include <vector>

#include "SimulationFixture.h"
#include "host/capture/ZipWriter.h"
#include "support/Files.h"

namespace simtest {
namespace {

constexpr std::time_t kMade = 1700000000;

using Members = std::vector<std::pair<std::string, std::string>>;

Members SessionLike() {
    std::string counting, noise;
    for (U32 i = 0; i < 70000; ++i)
        counting += static_cast<char>((i / 7) & 0x0F);
    for (U32 x = 12345, i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    return {{"version", "2"},
            {"metadata", "[device 1]\ncapturefile=logic-1\nunitsize=1\n"},
            {"logic-1-1", counting},
            {"logic-1-2", noise},
            {"logic-1-3", std::string(3, '\x05')}};
}

// libzip's own buffers, every member given the same time.
std::string FromBuffers(const Members& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : members) {
        zip_source_t* member = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, name.c_str(), member, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0) << name;
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kMade, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    std::string bytes;
    EXPECT_EQ(zip_source_open(out), 0);
    char block[4096];
    for (zip_int64_t n; (n = zip_source_read(out, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

void AddAll(vornak::ZipWriter& archive, const Members& members) {
    for (const auto& [name, bytes] : members)
        archive.Add(name, bytes.size(), [&content = bytes](std::string& into) { into = content; });
}

TEST(ZipWriter, WritesWhatLibzipMakesOfTheMembersInMemory) {
    const Members members = SessionLike();
    const std::string expected = FromBuffers(members);
    ASSERT_FALSE(expected.empty());

    vornak::ZipInMemory memory;
    {
        vornak::ZipWriter archive(memory, kMade);
        AddAll(archive, members);
        archive.Close();
    }
    EXPECT_TRUE(memory.Bytes() == expected) << "the archive in memory differs";

    ScratchDir dir;
    const std::string path = dir.File("archive.zip");
    testsupport::WriteFile(path, std::string(200000, 'x')); // longer than the archive: cut to it
    vornak::ZipFile file(path, "archive.zip");
    {
        vornak::ZipWriter archive(file, kMade);
        AddAll(archive, members);
        archive.Close();
    }
    file.Close();
    EXPECT_TRUE(testsupport::ReadFile(path) == expected) << "the archive in the file differs";
}

} // namespace
} // namespace simtest
