#include "host/Commands.h"

namespace vornak {

void AddViewCommand(CLI::App&) {}

} // namespace vornak
