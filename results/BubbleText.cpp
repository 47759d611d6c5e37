// Bubble texts over the data lines, from the decoder kept as a cache.
#include "plugin/FrameFlags.h"
#include "plugin/Vornak.h"
#include "results/VornakResults.h"

void VornakResults::GenerateBubbleText(U64, Channel&, DisplayBase) { ClearResultStrings(); }
