// The transcript written in stretches on several threads is, byte for byte,
// the one walk's: cut at every packet or every few, on one thread or three,
// with exact times or some packets, over traffic with every fault in it.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/io/OutputFile.h"
#include "host/session/PartedTranscript.h"
#include "support/Files.h"
#include "support/SoakShapes.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(PartedTranscript, WritesWhatOneWalkWrites) {
    // Each round writes this same path again, so the file read back must be the one just
    // committed.
    const std::string file = ::testing::TempDir() + "parted_transcript.txt";
    for (const soak::Sketch& shape : soak::Sketches()) {
        SCOPED_TRACE(shape.name);
        soak::Drawing drawing(11);
        shape.draw(drawing);
        testsupport::AnalyzerUnderTest underTest;
        testsupport::SpiMode mode;
        mode.cpha = 0;
        underTest.UseSpi(mode);
        underTest.host->SetCapture(drawing.Build(16000000));
        testsupport::RunWorkerToEnd(*underTest.host);
        // A reference into the host's results, used by the walks and the filter below; underTest
        // has to live until the end of this shape's round.
        const AnalyzerResults& results = *underTest.host->GetResults();
        for (const bool exact : {false, true}) {
            for (const std::optional<vornak::PacketRange>& packets :
                 {std::optional<vornak::PacketRange>(), std::optional<vornak::PacketRange>({3, 40})}) {
                TranscriptClock clock;
                clock.trigger = 1000;
                // The same rate the capture was built with above; the two numbers must change
                // together.
                clock.sampleRate = 16000000;
                clock.exact = exact;
                // The reference text for this clock and packet choice; the eight parted runs below
                // (four stretch lengths, each on one and three threads) are compared with it.
                StringTranscriptSink one;
                // Judges a frame by the packet it belongs to, so a packet is kept or dropped
                // whole. It captures by reference and is only used within this round.
                const TranscriptFilter keep = [&](U64 frame) {
                    return vornak::Keeps(packets, sdkhost::Access::Store(results).PacketOfFrame(frame));
                };
                ASSERT_TRUE(WriteTranscript(
                    results, one, clock, [](U64, U64) { return false; },
                    packets ? keep : TranscriptFilter()));
                // Only the walk without a range must give text: a shape with too few packets may
                // have nothing in 3 to 40.
                if (!packets) {
                    ASSERT_FALSE(one.Text().empty());
                }
                // A stretch of 1 puts a cut at every possible place, while 100 may leave a short
                // shape in one piece.
                for (const U64 stretch : {U64{1}, U64{2}, U64{7}, U64{100}}) {
                    for (const unsigned threads : {1u, 3u}) {
                        SCOPED_TRACE("stretches of " + std::to_string(stretch) + " frames on " +
                                     std::to_string(threads) + " threads, exact " + std::to_string(exact) +
                                     (packets ? ", packets 3-40" : ""));
                        vornak::PartedTranscriptOptions options{clock, packets, threads, stretch};
                        U64 walked = 0;
                        {
                            // The inner block ends the output file's life after the commit, before
                            // the file is read back.
                            vornak::OutputFile out(file);
                            ASSERT_TRUE(vornak::WritePartedTranscript(results, out, options,
                                                                      vornak::NeverStop(), walked));
                            out.Commit();
                        }
                        // The count covers every frame of the results, also when a packet range
                        // leaves most of them out of the text.
                        EXPECT_EQ(walked, results.GetNumFrames());
                        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole
                        // transcripts.
                        EXPECT_TRUE(testsupport::ReadFile(file) == one.Text()) << "the parted text differs";
                    }
                }
            }
        }
    }
    fs::remove(file);
}

} // namespace
