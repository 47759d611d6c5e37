#include "host/Commands.h"

namespace vornak {

void AddDecodeCommand(CLI::App&) {}

} // namespace vornak
