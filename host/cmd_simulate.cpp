#include "host/Commands.h"

namespace vornak {

void AddSimulateCommand(CLI::App&) {}

} // namespace vornak
