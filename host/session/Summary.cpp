#include "host/session/Summary.h"

#include <algorithm>

#include "host/session/PluginContract.h"
#include "results/FrameWalk.h"

namespace vornak {

bool WriteSummary(AnalyzerResults& results, OutputFile& out, const std::optional<PacketRange>& packets,
                  U64& walked) {
    U64 frames = 0, errors = 0;
    walked = WalkFrames(results, [&](U64 i, U64) {
        // Every frame counts unless some packets are asked for.
        if (packets && !Keeps(packets, results.GetPacketContainingFrameSequential(i))) return true;
        ++frames;
        if (results.GetFrame(i).HasFlag(contract::kFrameError)) ++errors;
        return true;
    });
    // The walk has met the end of the run: every packet is there.
    U64 packetCount = results.GetNumPackets();
    if (packets)
        packetCount =
            packets->first >= packetCount ? 0 : std::min(packetCount - 1, packets->last) - packets->first + 1;
    out.Write("frames:       " + std::to_string(frames) + "\n" + "packets:      " +
              std::to_string(packetCount) + "\n" + "error frames: " + std::to_string(errors) + "\n");
    return true;
}

} // namespace vornak
