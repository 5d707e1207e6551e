// The file association's texts: WithDefaultApplication on a user's mimeapps.list (the input), and
// DesktopExecArgument on a program path (the same bytes).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fragmetto/association.h>

#include "fuzzsupport.h"

namespace {

constexpr std::string_view kGroup = "Default Applications";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        lines.push_back(text.substr(0, feed));
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    return lines;
}

// A line of a mimeapps.list as a desktop-file reader sees it.
struct Line {
    std::string_view text;
    bool inDefaults = false;                // inside a [Default Applications] group
    std::optional<std::string_view> group;  // a "[name]" line: the name
    std::optional<std::string_view> key;    // a "key=value" line: the key and the value
    std::string_view value;
};

std::vector<Line> Read(std::string_view list)
{
    std::vector<Line> read;
    bool inDefaults = false;
    for (const std::string_view text : Lines(list)) {
        Line line{text, inDefaults, std::nullopt, std::nullopt, {}};
        const std::string_view trimmed = Trimmed(text);
        if (trimmed.starts_with('[') && trimmed.find(']') != std::string_view::npos) {
            line.group = trimmed.substr(1, trimmed.find(']') - 1);
            inDefaults = *line.group == kGroup;
        } else if (!trimmed.empty() && trimmed.front() != '#' && trimmed.find('=') != std::string_view::npos) {
            line.key = Trimmed(trimmed.substr(0, trimmed.find('=')));
            line.value = Trimmed(trimmed.substr(trimmed.find('=') + 1));
        }
        read.push_back(line);
    }
    return read;
}

// The lines that are not the default application of `mimeType`.
std::vector<std::string_view> OtherLines(const std::vector<Line>& lines, std::string_view mimeType)
{
    std::vector<std::string_view> others;
    for (const Line& line : lines)
        if (!(line.inDefaults && line.key == mimeType)) others.push_back(line.text);
    return others;
}

void CheckDefaultApplication(std::string_view list)
{
    const std::string_view mimeType = fragmetto::kPartMimeType;
    const std::string_view entry = fragmetto::kDesktopEntryName;
    const std::string written = fragmetto::WithDefaultApplication(list, mimeType, entry);
    if (list.empty() || list.ends_with('\n')) FUZZ_CHECK(written.ends_with('\n'));

    // Read again, every default of the type is the entry, and there is one.
    const std::vector<Line> after = Read(written);
    bool found = false;
    for (const Line& line : after) {
        if (!line.inDefaults || line.key != mimeType) continue;
        FUZZ_CHECK(line.value == entry);
        found = true;
    }
    FUZZ_CHECK(found);

    // Every other line is kept, in its order; a group may have been added at the end.
    std::vector<std::string_view> before = OtherLines(Read(list), mimeType);
    const std::vector<std::string_view> kept = OtherLines(after, mimeType);
    const std::string header = "[" + std::string(kGroup) + "]";
    if (kept.size() > before.size()) {
        before.push_back(header);
        if (kept.size() > before.size()) before.insert(before.end() - 1, "");
    }
    FUZZ_CHECK(kept == before);

    // Writing it again changes nothing.
    FUZZ_CHECK(fragmetto::WithDefaultApplication(written, mimeType, entry) == written);
}

// The argument an Exec key's value stands for: the string escapes of a desktop entry undone,
// then one quoted argument read by the Exec key's rules. None when it is not exactly one.
std::optional<std::string> ExecArgument(std::string_view value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' || value[i] == '\r') return std::nullopt;
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
        case 's':
            unescaped += ' ';
            break;
        case 'n':
            unescaped += '\n';
            break;
        case 't':
            unescaped += '\t';
            break;
        case 'r':
            unescaped += '\r';
            break;
        case '\\':
            unescaped += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    std::string_view quoted = unescaped;
    if (quoted.size() < 2 || !quoted.starts_with('"') || !quoted.ends_with('"')) return std::nullopt;
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string argument;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"' || c == '`' || c == '$') return std::nullopt;  // must have been escaped
        if (c == '\\') {
            if (++i == quoted.size()) return std::nullopt;
            const char escaped = quoted[i];
            if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') return std::nullopt;
            argument += escaped;
        } else if (c == '%') {
            if (++i == quoted.size() || quoted[i] != '%') return std::nullopt;  // a field code
            argument += '%';
        } else {
            argument += c;
        }
    }
    return argument;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckDefaultApplication(input);
    if (input.find('\0') == std::string_view::npos) {
        const std::optional<std::string> argument = ExecArgument(fragmetto::DesktopExecArgument(input));
        FUZZ_CHECK(argument.has_value());
        FUZZ_CHECK(*argument == input);
    }
    return 0;
}
