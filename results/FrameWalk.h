// The one walk over a results object's frames in order that every writer
// uses: the count is asked again once the walk reaches it, since a host may
// walk the frames while they are still being decoded (one that follows the
// worker is shown more, or the end of the run).
#pragma once

#include <AnalyzerResults.h>
#include <SdkTypes.h>

// Calls visit(index, count) for every frame, `count` the frames known then;
// a visit that answers false ends the walk. Returns the frames walked: all
// of them when no visit ended it.
template <class Visit> U64 WalkFrames(const AnalyzerResults& results, Visit&& visit) {
    U64 count = results.GetNumFrames();
    U64 i = 0;
    for (; i < count || (count = results.GetNumFrames()) > i; ++i)
        if (!visit(i, count)) break;
    return i;
}
