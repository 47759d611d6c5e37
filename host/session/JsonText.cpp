#include "host/session/JsonText.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace vornak {

namespace {

// Printable ASCII but the two characters JSON escapes: written as it is.
bool Plain(std::string_view text) {
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

template <typename Integer> void AppendInteger(std::string& out, Integer value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

void AppendJsonNumber(std::string& out, U64 value) { AppendInteger(out, value); }
void AppendJsonSigned(std::string& out, S64 value) { AppendInteger(out, value); }

void AppendJsonDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The conversion nlohmann's serializer makes of a double (Grisu2, which
    // is not always the shortest text, so no other conversion will do).
    char text[64];
    const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<std::size_t>(end - text));
}

void AppendJsonString(std::string& out, std::string_view text) {
    if (!Plain(text)) {
        out += JsonString(std::string(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

std::string JsonString(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vornak
