/*
 * Takes a rendered report apart again so that tests can look at its data. The text of the data
 * block is cut out of the HTML, decoded from base64, inflated with zlib and parsed as JSON, each
 * step feeding the next. A step that fails records a test failure and mostly passes on an empty
 * string, so the parse at the end yields a discarded value instead of throwing.
 */
#include "PageData.h"

#include <zlib.h>

#include <gtest/gtest.h>

namespace vornak::view {

namespace {

std::string FromBase64(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t six = kAlphabet.find(c);
        if (six == std::string::npos) {
            ADD_FAILURE() << "not base64: " << c;
            return {};
        }
        bits = (bits << 6) | static_cast<unsigned>(six);
        count += 6;
        // Each character adds six bits, and a byte leaves once eight are waiting. For "Cg==", 2
        // and 32 make 160 in twelve bits; shifted right by four that is byte 0A, and the four bits
        // left over are dropped at the padding.
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return bytes;
}

std::string Inflate(const std::string& packed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char buffer[1 << 16];
    int status = Z_OK;
    // Z_OK means there may be more to come, so the buffer is refilled. Input that stops early or
    // is damaged ends the loop with another status, which the check after it reports.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END) << "the data block does not inflate";
    return out;
}

} // namespace

std::string DataBlock(const std::string& html) {
    const std::string open = "id=\"vornak-data\" data-encoding=\"zlib+base64\">";
    const std::size_t at = html.find(open);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no data block";
        return {};
    }
    const std::size_t begin = at + open.size();
    // Without a closing tag, find gives npos and substr simply runs to the end of the page.
    return html.substr(begin, html.find("</script>", begin) - begin);
}

nlohmann::json PageData(const std::string& html) {
    const std::string json = Inflate(FromBase64(DataBlock(html)));
    return nlohmann::json::parse(json, nullptr, false);
}

} // namespace vornak::view
