// One dialogue per protocol, each in its own file; the registry
// (Registry.cpp) names them and makes them.
#pragma once

#include <memory>

#include "rf/RfProtocol.h"

namespace rf {

std::unique_ptr<Dialogue> MakeBytesOnlyDialogue();
std::unique_ptr<Dialogue> MakeIso15693Dialogue();
std::unique_ptr<Dialogue> MakeIso14443ADialogue();
std::unique_ptr<Dialogue> MakeIso14443BDialogue();
std::unique_ptr<Dialogue> MakeFelicaDialogue();

} // namespace rf
