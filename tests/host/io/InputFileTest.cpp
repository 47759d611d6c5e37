// An input read in big blocks: what a peek and a byte-order mark leave to
// read, the refusals that name the file, and the text regions the line
// readers walk, held against the text itself: whole lines in order, a line
// longer than the buffer kept whole, a cut last line told, and with blanks
// as cuts no word split.
#include "host/io/InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "IoFixture.h"

namespace iotest {
namespace {

std::string ReadRest(vornak::InputFile& file) {
    std::string text;
    U8 block[7]; // odd, so that reads end anywhere
    for (std::size_t n; (n = file.Read(block, sizeof block)) != 0;)
        text.append(reinterpret_cast<const char*>(block), n);
    return text;
}

TEST_F(IoTest, APeekAndAByteOrderMarkLeaveTheRestToRead) {
    WriteFile(In("bom.csv"), "\xEF\xBB\xBFTime,CLK\n0,1\n");
    vornak::InputFile withMark(In("bom.csv"));
    EXPECT_EQ(withMark.Peek(4), "\xEF\xBB\xBFT");
    EXPECT_TRUE(withMark.SkipByteOrderMark());
    EXPECT_FALSE(withMark.SkipByteOrderMark()) << "only at the start";
    EXPECT_EQ(ReadRest(withMark), "Time,CLK\n0,1\n");

    WriteFile(In("plain.csv"), "Time,CLK\n");
    vornak::InputFile plain(In("plain.csv"));
    EXPECT_FALSE(plain.SkipByteOrderMark());
    EXPECT_EQ(plain.Peek(100), "Time,CLK\n") << "a peek past the end gives what there is";
    EXPECT_EQ(ReadRest(plain), "Time,CLK\n");
    EXPECT_EQ(plain.Consumed(), 9u);
}

TEST_F(IoTest, AFileTellsItsSizeAndReadsAtAnyOffset) {
    WriteFile(In("f.bin"), "0123456789");
    const vornak::InputFile file(In("f.bin"));
    EXPECT_TRUE(file.IsRegular());
    EXPECT_EQ(file.Size(), 10u);
    U8 got[4] = {};
    EXPECT_EQ(file.ReadFullAt(got, 4, 7), 3u) << "up to the end";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 3), "789");
    EXPECT_EQ(vornak::InputFile("-").Name(), "standard input");
}

TEST_F(IoTest, AnInputThatCannotBeReadIsRefusedByName) {
    fs::create_directory(In("folder.vcd"));
    const std::pair<std::string, std::string> cases[] = {
        {In("missing.vcd"), In("missing.vcd") + ": cannot open: No such file or directory"},
        {In("folder.vcd"), In("folder.vcd") + ": is a folder, not a capture file"},
    };
    for (const auto& c : cases) {
        const Thrown t = ThrownBy([&] { vornak::InputFile file(c.first); });
        EXPECT_EQ(t.kind, vornak::Failure::BadInput);
        EXPECT_EQ(t.message, c.second);
    }
}

struct RegionCase {
    const char* what;
    std::string text;
    std::size_t block;
    bool cutAtBlanks = false;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.what; }

class Regions : public IoTest, public ::testing::WithParamInterface<RegionCase> {
  protected:
    // Every region, checked against the text as it comes.
    void Walk(vornak::InputFile& file) {
        const RegionCase& c = GetParam();
        vornak::TextRegions regions(file, c.block, c.cutAtBlanks);
        std::string seen;
        const char* begin = nullptr;
        const char* end = nullptr;
        while (regions.Next(begin, end)) {
            ASSERT_LT(begin, end) << "an empty region";
            EXPECT_EQ(regions.OffsetAt(begin), seen.size());
            EXPECT_EQ(regions.OffsetAt(end), seen.size() + static_cast<std::size_t>(end - begin));
            const std::string region(begin, end);
            // Where the region ends: after a line end, after a blank when
            // blanks may cut, or at the end of a text without a last one.
            const bool atLineEnd = region.back() == '\n';
            const bool atBlank = c.cutAtBlanks && static_cast<unsigned char>(region.back()) <= ' ';
            const bool atEnd = seen.size() + region.size() == c.text.size();
            EXPECT_TRUE(atLineEnd || atBlank || atEnd) << "a region ends inside a word: " << region;
            if (!c.cutAtBlanks && !seen.empty()) {
                EXPECT_EQ(seen.back(), '\n') << "a region starts inside a line";
            }
            seen += region;
        }
        EXPECT_EQ(seen, c.text);
        EXPECT_EQ(regions.LastLineCut(), !c.text.empty() && c.text.back() != '\n');
    }
};

TEST_P(Regions, HoldTheTextInOrderCutWhereTheyMay) {
    WriteFile(In("text"), GetParam().text);
    vornak::InputFile file(In("text"));
    Walk(file);
}

// A stream gives no size to fit the first buffer to.
TEST_P(Regions, FromAStreamAsFromAFile) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([fd = ends[1], text = GetParam().text] {
        // A few bytes at a time, as a slow producer hands them over.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, std::min<std::size_t>(5, text.size() - done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    {
        vornak::InputFile file("/dev/fd/" + std::to_string(ends[0]));
        EXPECT_FALSE(file.IsRegular());
        EXPECT_EQ(file.Size(), 0u);
        Walk(file);
    }
    close(ends[0]);
    writer.join();
}

std::string Words(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "w" + std::to_string(i * 7919 % 1000) + (i % 9 == 8 ? "\n" : " ");
    return text;
}

const RegionCase kRegions[] = {
    {"lines shorter than the buffer", "a\nbb\nccc\ndddd\neeeee\n", 8},
    {"a line longer than the buffer", "short\n" + std::string(100, 'L') + "\nafter\n", 8},
    {"a last line without its end", "one\ntwo\nthe last, cut", 8},
    {"a text of one cut line", std::string(30, 'x'), 8},
    {"an empty text", "", 8},
    {"only a line end", "\n", 8},
    {"many lines in the default buffer", Words(5000), vornak::TextRegions::kBlockSize},
    {"blanks as cuts in a long line", Words(200) + "\n", 16, true},
    {"a word longer than the buffer", "a " + std::string(40, 'W') + " b\n", 16, true},
    {"blanks as cuts and a cut last line", Words(50), 16, true},
};

INSTANTIATE_TEST_SUITE_P(Texts, Regions, ::testing::ValuesIn(kRegions), testsupport::CaseName<RegionCase>);

} // namespace
} // namespace iotest
