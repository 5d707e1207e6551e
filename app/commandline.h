// The answers the program gives on the terminal: --help and --version. They are looked for before
// the application object exists, so that they need no display.
#pragma once

#include <optional>
#include <string>

// The text to print when the first argument asks for help (-h, --help) or the version
// (--version); none for every other command line, which keeps its meaning: a first part to list
// for joining, anything else ignored. The help is in the language of fragmetto::CurrentLanguage().
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);
