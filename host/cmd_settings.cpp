#include "host/Commands.h"

namespace vornak {

void AddSettingsCommand(CLI::App&) {}

} // namespace vornak
