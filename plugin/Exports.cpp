// The three functions the host finds by name; nothing else is exported.
#include "plugin/Vornak.h"

#define VORNAK_EXPORT extern "C" __attribute__((visibility("default")))

VORNAK_EXPORT const char* GetAnalyzerName() { return VornakAnalyzerName(); }

VORNAK_EXPORT Analyzer* CreateAnalyzer() { return new Vornak(); }

VORNAK_EXPORT void DestroyAnalyzer(Analyzer* analyzer) { delete analyzer; }
