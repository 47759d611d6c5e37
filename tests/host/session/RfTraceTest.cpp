// The trace table of the RF conversation: its rows in each unit, the CRC
// bytes marked, the delays, the filters, the tag lines, colours only when
// asked; and the summary that closes it.
#include <string>

#include <gtest/gtest.h>

#include "host/session/RfSummary.h"
#include "host/session/RfTrace.h"

namespace {

using vornak::RfSummary;
using vornak::RfTrace;
using vornak::TimeBase;
using vornak::TraceOptions;
using vornak::TraceUnits;

// 1 MHz from sample 1000: sample 3203 is 2.203 ms.
constexpr TimeBase kTime{1000, 1000000};

// Against kTime, samples 3203 and 3250 are 2.203 ms and 2.250 ms, the two times in the expected
// rows. The CRC status is left at its default, which the trace shows as chip.
trf::RfFrame Frame(rf::Direction direction, std::vector<U8> bytes, const char* summary) {
    trf::RfFrame frame;
    frame.direction = direction;
    frame.protocol = rf::Protocol::Iso14443A;
    frame.startSample = 3203;
    frame.endSample = 3250;
    frame.bytes = std::move(bytes);
    frame.summary = summary;
    return frame;
}

TEST(RfTrace, TimesInEachUnit) {
    struct Case {
        TraceUnits units;
        double seconds;
        const char* text;
    };
    // At the 13.56 MHz carrier, 0.0022035 s is 29879.46 periods, shown whole; an etu is 128
    // periods, which gives 233.43.
    const Case cases[] = {
        {TraceUnits::Seconds, 0.0022035, "0.002203500"}, {TraceUnits::Micros, 0.0022035, "2203.500"},
        {TraceUnits::Carrier, 0.0022035, "29879"},       {TraceUnits::Etu, 0.0022035, "233.43"},
        {TraceUnits::Seconds, -0.5, "-0.500000000"},     {TraceUnits::Carrier, 1.0 / 13.56e6, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vornak::TimeText(c.seconds, c.units), c.text) << vornak::UnitsName(c.units);
    // Parsing a name and naming the result must give the same name back, so the two functions
    // cannot drift apart.
    for (const char* name : {"s", "us", "fc", "etu"})
        EXPECT_EQ(vornak::UnitsName(*vornak::ParseUnits(name)), std::string(name));
    // A name that is no unit gives an empty result, not a default unit.
    EXPECT_FALSE(vornak::ParseUnits("ms"));
}

TEST(RfTrace, RowsShowBytesCrcBitsAndDelays) {
    struct Case {
        const char* name;
        trf::RfFrame frame;
        const char* row; // the first line
    };
    // Seven bytes of command and two of CRC. With the CRC checked, the last two stand in brackets.
    trf::RfFrame select =
        Frame(rf::Direction::Tx, {0x93, 0x70, 0x04, 0xA2, 0x3B, 0x1C, 0x81, 0x2E, 0xCB}, "SELECT");
    select.crc = rf::CrcStatus::Ok;
    // The same bytes with a wrong CRC: the brackets get an exclamation mark and the error is named
    // at the end of the row.
    trf::RfFrame bad = select;
    bad.crc = rf::CrcStatus::Bad;
    bad.errors = {trf::RfError::Crc};
    trf::RfFrame reqa = Frame(rf::Direction::Tx, {0x26}, "REQA");
    // Seven valid bits in the last byte, which the row notes after the byte.
    reqa.lastBits = 7;
    reqa.crc = rf::CrcStatus::None;
    trf::RfFrame spiDelay = Frame(rf::Direction::Rx, {0x44, 0x00}, "ATQA 0x0044");
    // 300 samples at 1 MHz are 0.000300000 s. The false marks a bound rather than a measurement,
    // so the row puts a less-or-equal sign before it.
    spiDelay.delay = trf::RfDelay{300, false};
    trf::RfFrame irqDelay = spiDelay;
    // With true the delay was measured and stands without the sign.
    irqDelay.delay = trf::RfDelay{86, true};
    // No bytes in either this frame or the event below: the row says (none) for a frame and
    // (event) for an event, which also has a star in place of the arrow.
    trf::RfFrame silence = Frame(rf::Direction::Rx, {}, "no response");
    silence.errors = {trf::RfError::NoResponse};
    trf::RfFrame event = Frame(rf::Direction::Rx, {}, "RF field change");
    event.kind = trf::RfFrameKind::Event;
    // The column widths are part of what is checked, so a change of layout means editing each row
    // here.
    const Case cases[] = {
        {"crc checked", select,
         "    0.002203000     0.002250000               \u2192    ISO14443A  93 70 04 A2 3B 1C 81 [2E CB]  "
         "SELECT"},
        {"crc wrong", bad,
         "    0.002203000     0.002250000               \u2192    ISO14443A  93 70 04 A2 3B 1C 81 [2E CB]!  "
         "SELECT  "
         "[error: CRC]"},
        {"short frame", reqa,
         "    0.002203000     0.002250000               \u2192    ISO14443A  26 (7 bits)                   "
         "REQA"},
        {"delay from the reads", spiDelay,
         "    0.002203000     0.002250000 \u22640.000300000  \u2190    ISO14443A  44 00                      "
         "   ATQA 0x0044"},
        {"delay measured", irqDelay,
         "    0.002203000     0.002250000  0.000086000  \u2190    ISO14443A  44 00                         "
         "ATQA 0x0044"},
        {"silence", silence,
         "    0.002203000     0.002250000               \u2190    ISO14443A  (none)                        "
         "no response  "
         "[error: no response]"},
        {"event", event,
         "    0.002203000     0.002250000               *    ISO14443A  (event)                       RF "
         "field change"},
    };
    for (const Case& c : cases) {
        // A new trace for each case, since a trace remembers what it has shown and one case could
        // otherwise affect the next.
        RfTrace trace(kTime, TraceOptions{});
        const std::string text = trace.Row(c.frame);
        // Row may return further lines with tags and fields; only the first is compared here.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.row) << c.name;
    }
}

TEST(RfTrace, FieldsTagsAndColours) {
    trf::RfFrame sak = Frame(rf::Direction::Rx, {0x00}, "SAK 0x00");
    sak.fields = {rf::Field("sak", "0x00")};
    sak.tag = rf::TagSeen{"04 A2 3B 1C", "NXP MIFARE Ultralight or NTAG (Type 2)"};
    // Counted in samples like the delays: 12 at 1 MHz is the 0.000012000 s expected below.
    sak.irqLatency = 12;
    // One trace serves the next three rows on purpose, as the tag line depends on what it showed
    // before.
    RfTrace trace(kTime, TraceOptions{});
    std::string text = trace.Row(sak);
    EXPECT_NE(text.find("\n        tag: NXP MIFARE Ultralight or NTAG (Type 2), UID 04 A2 3B 1C\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("        sak: 0x00\n        crc: chip\n        irq latency: 0.000012000 s\n"),
              std::string::npos)
        << text;
    // The same tag again says nothing new; a better type is shown.
    EXPECT_EQ(trace.Row(sak).find("tag:"), std::string::npos);
    // The UID stays the same and only the type changes, which is enough for the tag line to come
    // back.
    sak.tag->type = "NXP NTAG215";
    EXPECT_NE(trace.Row(sak).find("tag: NXP NTAG215"), std::string::npos);
    // Default options put no escape character in the text, so it can go to a file as it is.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);

    TraceOptions brief;
    // Turns off the field lines only; the tag line is still expected below.
    brief.fields = false;
    brief.colour = true;
    // A new trace has not shown this tag yet; the one above would leave the tag line out.
    const std::string coloured = RfTrace(kTime, brief).Row(sak);
    EXPECT_EQ(coloured.find("sak: 0x00"), std::string::npos);
    // 36 is cyan for the arrow of a received frame and 33 below is yellow for the tag; 0 sets the
    // colour back right after the arrow.
    EXPECT_NE(coloured.find("\x1b[36m\u2190\x1b[0m"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[33mtag: "), std::string::npos) << coloured;
}

TEST(RfTrace, FiltersByProtocolDirectionAndErrors) {
    const trf::RfFrame tx = Frame(rf::Direction::Tx, {0x26}, "REQA");
    trf::RfFrame rx = Frame(rf::Direction::Rx, {}, "no response");
    rx.errors = {trf::RfError::NoResponse};
    // Differs from tx in its protocol alone, so a different answer for the two can only come from
    // the protocol filter.
    trf::RfFrame other = tx;
    other.protocol = rf::Protocol::Iso15693;
    struct Case {
        const char* name;
        TraceOptions options;
        bool tx, rx, other;
    };
    TraceOptions onlyA;
    onlyA.protocols = {rf::Protocol::Iso14443A};
    TraceOptions onlyRx;
    onlyRx.direction = rf::Direction::Rx;
    TraceOptions onlyErrors;
    onlyErrors.errorsOnly = true;
    TraceOptions both;
    // Filters of different kinds must all hold, while one of the listed protocols is enough: rx
    // has a listed protocol and still falls to the direction.
    both.protocols = {rf::Protocol::Iso15693, rf::Protocol::Iso14443A};
    both.direction = rf::Direction::Tx;
    // The first row shows that unset options filter nothing: an empty protocol list means every
    // protocol.
    const Case cases[] = {{"all", TraceOptions{}, true, true, true},
                          {"ISO14443A", onlyA, true, true, false},
                          {"rx", onlyRx, false, true, false},
                          {"errors", onlyErrors, false, true, false},
                          {"two protocols, tx", both, true, false, true}};
    for (const Case& c : cases) {
        const RfTrace trace(kTime, c.options);
        EXPECT_EQ(trace.Wants(tx), c.tx) << c.name;
        EXPECT_EQ(trace.Wants(rx), c.rx) << c.name;
        EXPECT_EQ(trace.Wants(other), c.other) << c.name;
    }
}

TEST(RfSummary, CountsTagsErrorsAndDelaysPerCommand) {
    RfSummary summary;
    // Without frames there is no text at all, not a heading with zeros.
    EXPECT_EQ(summary.Text(kTime, TraceUnits::Micros), "");
    trf::RfFrame reqa = Frame(rf::Direction::Tx, {0x26}, "REQA");
    reqa.command = "REQA";
    summary.Add(reqa);
    // Out of order on purpose: the median is 100, while the middle one as they arrive would be
    // 110.
    for (U64 delay : {U64{90}, U64{110}, U64{100}}) {
        trf::RfFrame atqa = Frame(rf::Direction::Rx, {0x44, 0x00}, "ATQA");
        // The answer carries the name of the command it answers, and delays are grouped by it. The
        // REQA itself has no delay, so the table counts 3 answers and not 4.
        atqa.command = "REQA";
        atqa.delay = trf::RfDelay{delay, true};
        summary.Add(atqa);
    }
    trf::RfFrame read = Frame(rf::Direction::Rx, {}, "no response");
    read.protocol = rf::Protocol::Iso15693;
    read.command = "Read Single Block";
    // A bound and not a measurement, so the minimum, median and maximum of this command all get
    // the less-or-equal sign. At 1 MHz, 5000 samples are 5000 us.
    read.delay = trf::RfDelay{5000, false};
    read.errors = {trf::RfError::NoResponse};
    summary.Add(read);
    // Has a tag but neither command nor delay: it adds to the frames and the tags and gets no row
    // among the delays.
    trf::RfFrame sak = Frame(rf::Direction::Rx, {0x00}, "SAK");
    sak.tag = rf::TagSeen{"04 A2 3B 1C", "NXP NTAG213"};
    summary.Add(sak);
    trf::RfFrame event = Frame(rf::Direction::Rx, {}, "RF field change");
    event.kind = trf::RfFrameKind::Event;
    summary.Add(event);
    // Six frames are the REQA, three ATQAs, the read and the SAK; the event is counted apart.
    // Commands stand in the order they were first seen here, REQA before the read.
    EXPECT_EQ(summary.Text(kTime, TraceUnits::Micros),
              "\nsummary: 6 frames (ISO14443A 5, ISO15693 1), 1 event\n"
              "tags:\n"
              "  04 A2 3B 1C              NXP NTAG213 (ISO14443A)\n"
              "errors: no response 1\n"
              "delays (us; \u2264: an upper bound from the IRQ status reads):\n"
              "  command                  answers  min            median         max\n"
              "  REQA                     3        90.000         100.000        110.000\n"
              "  Read Single Block        1        \u22645000.000      \u22645000.000      \u22645000.000\n");
}

} // namespace
