// Readable names for the cases of parameterised suites, so that test listings say what each case
// is: GoogleTest accepts letters, digits and underscores only.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

// "100 bytes in 11 parts" becomes "100_bytes_in_11_parts"; every run of other characters is one
// underscore.
inline std::string CaseName(std::string_view description)
{
    std::string name;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "unnamed" : name;
}
