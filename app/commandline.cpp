#include "commandline.h"

#include <string_view>

#include <fragmetto/version.h>

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv)
{
    if (argc < 2 || argv[1] == nullptr) return std::nullopt;
    const std::string_view argument = argv[1];
    if (argument == "--version") return "Fragmetto " FRAGMETTO_VERSION "\n";
    if (argument == "-h" || argument == "--help") {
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
