// `vornak decode --pcap`: the file read back by Debian's tshark, where it is
// installed. Every ISO14443 frame must come out dissected by Wireshark's own
// dissector, FeliCa by its, ISO15693 by the Lua dissector vornak installs.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "CliFixture.h"
#include "host/capture/VcdWriter.h"
#include "rf/Crc.h"
#include "support/Command.h"
#include "support/TrfTraffic.h"

namespace clitest {
namespace {

using Bytes = std::vector<U8>;

const std::string kReqa = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso14443a-reqa.sr";
const std::string kLua = std::string(VORNAK_SOURCE_DIR) + "/scripts/wireshark/vornak-iso15693.lua";

// The exit status of `command -v` alone decides here, so its output is thrown away. The two tests
// that read a file back skip without tshark; the refusal tests below need no tshark and run
// anyway.
bool HaveTshark() { return testsupport::RunShell("command -v tshark >/dev/null 2>&1").status == 0; }

// One line per packet: its fields, tab separated.
std::vector<std::vector<std::string>> Tshark(const std::string& file, const std::string& fields) {
    // The Lua script is loaded explicitly, because ISO15693 has its dissector there. Standard
    // error is dropped so that the output holds packet rows and nothing else that could be taken
    // for one.
    const testsupport::CommandResult r =
        testsupport::RunShell("tshark -X lua_script:" + kLua + " -r " + file + " -T fields -E separator=/t " +
                              fields + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            row.push_back(cell);
        // getline yields no cell after a final tab, so a row ending in an empty field comes out
        // short: "a\tb\t\t" gives three cells. Filling up to four, the most fields a caller asks
        // for, keeps row[0] to row[3] valid to index.
        row.resize(4);
        rows.push_back(row);
    }
    return rows;
}

// Traffic of every protocol: an ISO14443A activation up to an APDU, ISO14443B,
// FeliCa and ISO15693.
std::string WriteMixedCapture(const std::string& path) {
    using namespace testsupport::modes;
    testsupport::TrfTraffic t;
    // REQA is a 7-bit short frame in ISO14443A, hence the 7; neither it nor its answer carries a
    // CRC.
    t.Init(kIso14443aNoRxCrc).Transmit({0x26}, false, 7).Answer({0x44, 0x00});
    // The fifth answer byte is the XOR of the four before it: 04 ^ A2 ^ 3B ^ 1C = 81. Both selects
    // below must repeat these five bytes for the activation to stay consistent.
    t.Transmit({0x93, 0x20}, false).Answer({0x04, 0xA2, 0x3B, 0x1C, 0x81});
    // Each write of a mode constant to register 0x01 sets the protocol for the exchanges after it,
    // so it has to come before them.
    t.Write(0x01, {kIso14443a});
    t.Transmit({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81}, true).Answer({0x20});
    // The answer's first byte counts itself: 06 for six bytes. In the APDU that follows, 07 counts
    // the bytes from D2 to the second 01, and the last 00 is the expected length.
    t.Transmit({0xE0, 0x80}, true).Answer({0x06, 0x75, 0x77, 0x81, 0x02, 0x80});
    t.Transmit({0x02, 0x00, 0xA4, 0x04, 0x00, 0x07, 0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01, 0x00}, true)
        .Answer({0x02, 0x90, 0x00});
    // The select is answered a second time, now under kIso14443aNoRxCrc. Here the CRC is appended
    // to the answer by hand, whereas the earlier answer, 20 under kIso14443a, was given without
    // one.
    Bytes sak = {0x08};
    rf::AppendCrc(rf::CrcKind::A, sak);
    t.Write(0x01, {kIso14443aNoRxCrc});
    t.Transmit({0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81}, true).Answer(sak);
    t.Transmit({0x50, 0x00}, true).NoAnswer();
    t.Write(0x01, {kIso14443b}).Transmit({0x05, 0x00, 0x00}, true);
    t.Answer({0x50, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x71, 0x71});
    t.Write(0x01, {kFelica212}).Transmit({0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00}, true);
    // The length byte counts itself: 0x12 is 18, made of the length, the response code 01 and the
    // 16 bytes 10 to 1F added by the loop.
    Bytes polling = {0x12, 0x01};
    for (U8 i = 0; i < 16; ++i)
        polling.push_back(static_cast<U8>(0x10 + i));
    t.Answer(polling);
    t.Write(0x01, {kIso15693High}).Transmit({0x26, 0x01, 0x00}, true);
    // ISO15693 sends the UID least significant byte first, so the E0 that every such UID starts
    // with comes last here.
    t.Answer({0x00, 0x00, 0x6D, 0xA7, 0x39, 0x58, 0x11, 0x02, 0x07, 0xE0});
    // The stream is flushed and closed when it goes out of scope on return, so the capture is
    // complete before the caller decodes it.
    std::ofstream file(path);
    vornak::WriteVcd(*t.Build(), file);
    return path;
}

TEST_F(Cli, PcapOfTheExampleIsDissectedByTshark) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (./run test installs it)";
    const Outcome o = Run({"decode", kReqa, "--pcap", "reqa.pcapng"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    // The columns of each row follow the order of these -e options. The time expected below is
    // that of sample 62766: 62766 / 24 MHz = 0.002615250 s.
    const auto rows = Tshark(InWork("reqa.pcapng"), "-e frame.protocols -e _ws.malformed -e frame.comment "
                                                    "-e frame.time_epoch");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "iso14443");
    EXPECT_EQ(rows[0][1], "");
    EXPECT_EQ(rows[0][2], "REQA");
    // Nanoseconds from the capture's first sample: the transmit command's at 24 MHz.
    EXPECT_EQ(rows[0][3], "0.002615250");
    EXPECT_EQ(rows[1][2], "ATQA 0x0044");
}

TEST_F(Cli, PcapOfEveryProtocolIsDissectedByTshark) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed (./run test installs it)";
    const std::string capture = WriteMixedCapture(InWork("mixed.vcd"));
    const Outcome o = Run({"decode", capture, "--pcap", "mixed.pcapng", "--rf", "mixed.jsonl"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows =
        Tshark(InWork("mixed.pcapng"), "-e frame.interface_name -e frame.protocols -e _ws.malformed "
                                       "-e frame.p2p_dir");
    // ISO14443A has seven commands and six answers, which makes the 13 expected at the end.
    // Looking up an interface that never appeared gives 0, so a missing protocol fails its count.
    std::map<std::string, int> perInterface;
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        ++perInterface[row[0]];
        EXPECT_EQ(row[2], "") << "malformed";
        // Only the first eight characters are compared, since the protocol list goes on with
        // further layers where a frame carries them, such as the APDU.
        if (row[0] == "TRF7970A ISO14443A" || row[0] == "TRF7970A ISO14443B")
            EXPECT_EQ(row[1].substr(0, 8), "iso14443");
        else if (row[0] == "TRF7970A FeliCa")
            EXPECT_EQ(row[1], "exported_pdu:felica");
        else
            EXPECT_EQ(row[1], "vornak_iso15693");
    }
    // Every frame with bytes: 13 of ISO14443A (the silence after HLTA has none), 2 of each other protocol.
    EXPECT_EQ(perInterface["TRF7970A ISO14443A"], 13);
    EXPECT_EQ(perInterface["TRF7970A ISO14443B"], 2);
    EXPECT_EQ(perInterface["TRF7970A FeliCa"], 2);
    EXPECT_EQ(perInterface["TRF7970A ISO15693"], 2);
}

TEST_F(Cli, PcapIsRefusedWhereItClashes) {
    const Outcome clash = Run({"decode", kReqa, "--pcap", "x.out", "--frames", "x.out"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("the same file as the --frames output"), std::string::npos) << clash.err;
    // Here the output is the capture being read, which writing would destroy.
    const Outcome input = Run({"decode", kReqa, "--pcap", kReqa});
    EXPECT_EQ(input.status, 2) << input.err;
}

// Binary bytes are not for a terminal: the user is told how to pipe them.
TEST_F(Cli, PcapToATerminalIsRefused) {
    // A pseudo-terminal stands in for the user's terminal. The master must be granted and unlocked
    // before its slave can be opened, and O_NOCTTY keeps either from becoming the test's
    // controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    Streams streams;
    // The slave becomes the command's standard output, so it stays open here until Run has
    // returned.
    streams.outFd = slave;
    const Outcome o = Run({"decode", kReqa, "--pcap", "-"}, streams);
    close(slave);
    close(master);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--pcap -: standard output is a terminal"), std::string::npos) << o.err;
}

} // namespace
} // namespace clitest
