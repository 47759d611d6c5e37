// The data block of a written report, unpacked as the page unpacks it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vornak::view {

// Fails the test (and returns null) when the block is missing or damaged.
nlohmann::json PageData(const std::string& html);

// The data block's text as it stands in the page.
std::string DataBlock(const std::string& html);

} // namespace vornak::view
