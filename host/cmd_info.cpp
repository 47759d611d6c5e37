#include "host/Commands.h"

namespace vornak {

void AddInfoCommand(CLI::App&) {}

} // namespace vornak
