/*
 * Matches the first argument exactly against three spellings and returns the text for the caller
 * to print; nothing is written here.
 */
#include "commandline.h"

#include <string_view>

#include <fragmetto/messages.h>
#include <fragmetto/version.h>

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv)
{
    // argc is tested first, so argv[1] is read only when present; the null test matters because a
    // string_view cannot be built from a null pointer.
    if (argc < 2 || argv[1] == nullptr) return std::nullopt;
    const std::string_view argument = argv[1];
    // Case counts and nothing may follow: "--Version" or "--version=1" falls through to nullopt.
    // The macro must be a string literal, since it is joined to its neighbours at compile time.
    if (argument == "--version") return "Fragmetto " FRAGMETTO_VERSION "\n";
    if (argument == "-h" || argument == "--help") {
        if (fragmetto::CurrentLanguage() == fragmetto::Language::English) {
            return "Usage: fragmetto [FILE.001]\n"
                   "Splits a file into numbered parts (name.001, name.002, …) and joins them back.\n"
                   "Started with the first part of a series (FILE.001), it shows the tab “Joining files”\n"
                   "with the whole series listed.\n"
                   "\n"
                   "  -h, --help     shows this text and exits\n"
                   "      --version  shows the program's version and exits\n"
                   "\n"
                   "Home page: " FRAGMETTO_HOME_PAGE "\n";
        }
        // Any language other than English gets this Polish text.
        return "Użycie: fragmetto [PLIK.001]\n"
               "Dzieli plik na numerowane części (nazwa.001, nazwa.002, …) i łączy je z powrotem.\n"
               "Uruchomiony z pierwszą częścią serii (PLIK.001) pokazuje kartę „Łączenie plików”\n"
               "z całą serią na liście.\n"
               "\n"
               "  -h, --help     pokazuje ten opis i kończy działanie\n"
               "      --version  pokazuje wersję programu i kończy działanie\n"
               "\n"
               "Strona programu: " FRAGMETTO_HOME_PAGE "\n";
    }
    return std::nullopt;
}
