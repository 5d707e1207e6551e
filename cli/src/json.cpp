/*
 * Writes a split plan as JSON text, built up in one string. File and folder names are bytes that
 * need not be UTF-8, while JSON text must be, so `SequenceLength` decides for both `IsUtf8` and
 * `JsonString` which bytes can be copied as they are. A name that fails the test is written in a
 * readable form and again in Base64, from which its exact bytes can be recovered.
 */
#include "json.h"

#include <algorithm>

namespace cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string Escaped(unsigned char byte)
{
    return std::string("\\u00") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

// The length of the valid UTF-8 sequence that starts at `at`; 0 when none does.
std::size_t SequenceLength(std::string_view bytes, std::size_t at)
{
    // char may be signed, and then a byte such as 0xC3 would be negative and fail the range tests
    // below. `at` must lie inside `bytes`.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // A continuation byte with no lead, or a lead that valid UTF-8 never uses: 0xC0, 0xC1 and
        // 0xF5 upward.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this test must precede the reads
    // below.
    if (at + length > bytes.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// `"key": "name"`, and `, "key_base64": "..."` when the name is not UTF-8.
std::string NameMembers(const std::string& key, std::string_view name)
{
    std::string members = JsonString(key) + ": " + JsonString(name);
    if (!IsUtf8(name)) members += ", " + JsonString(key + "_base64") + ": " + JsonString(Base64(name));
    return members;
}

}  // namespace

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string JsonString(std::string_view bytes)
{
    std::string json = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, at);
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // Only the one bad byte is escaped, and reading resumes at the next, so valid text after
        // it survives.
        if (length == 0) {
            json += Escaped(byte);
            ++at;
            continue;
        }
        if (length == 1) {
            switch (byte) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                // JSON forbids raw control characters below 0x20 inside strings.
                json += byte < 0x20 ? Escaped(byte) : std::string(1, static_cast<char>(byte));
                break;
            }
        } else {
            json.append(bytes.substr(at, length));
        }
        at += length;
    }
    return json + "\"";
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        unsigned group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        // `count` bytes fill count + 1 letters and "=" pads the rest. For "a" the group is
        // 0x610000, whose first two six-bit values are 24 and 16, giving "YQ==".
        for (std::size_t i = 0; i < 4; ++i) text += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return text;
}

std::string PlanJson(const PlanDocument& plan)
{
    std::string json = "{\n";
    json += "  " + NameMembers("source", plan.source) + ",\n";
    json += "  \"size\": " + std::to_string(plan.size) + ",\n";
    json += "  " + NameMembers("folder", plan.folder) + ",\n";
    json += "  \"count\": " + std::to_string(plan.parts.size()) + ",\n";
    json += "  \"part_size\": " + std::to_string(plan.partSize) + ",\n";
    // Both members are left out when no limit is known, so readers must not expect them.
    if (plan.folderLimit) {
        json += "  \"folder_limit\": " + std::to_string(plan.folderLimit->bytes) + ",\n";
        json += "  \"file_system\": " + JsonString(plan.folderLimit->fileSystem) + ",\n";
    }
    json += "  \"parts\": [";
    for (std::size_t i = 0; i < plan.parts.size(); ++i) {
        // The comma goes before each part but the first, as JSON allows none after the last.
        json += i == 0 ? "\n" : ",\n";
        json += "    {" + NameMembers("name", plan.parts[i].name) +
                ", \"bytes\": " + std::to_string(plan.parts[i].bytes) + "}";
    }
    json += "\n  ]\n}\n";
    return json;
}

}  // namespace cli
