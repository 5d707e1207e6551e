#include "arguments.h"

#include <algorithm>
#include <array>

#include <fragmetto/plan.h>

namespace cli {

const char* const kUsage =
    "Użycie: fragmetto-cli split PLIK (-n ILOŚĆ | -s ROZMIAR[B|KB|MB|GB]) [-d KATALOG] [--checksum] [-q]\n"
    "        fragmetto-cli join PLIK.001 [-o WYJŚCIE] [-q]\n"
    "        fragmetto-cli join PLIK... -o WYJŚCIE [-q]\n"
    "        fragmetto-cli plan PLIK (-n ILOŚĆ | -s ROZMIAR[B|KB|MB|GB])\n"
    "Więcej: fragmetto-cli --help\n";

const char* const kHelp =
    "Użycie: fragmetto-cli split PLIK (-n ILOŚĆ | -s ROZMIAR[B|KB|MB|GB]) [-d KATALOG] [--checksum] [-q]\n"
    "        fragmetto-cli join PLIK.001 [-o WYJŚCIE] [-q]\n"
    "        fragmetto-cli join PLIK... -o WYJŚCIE [-q]\n"
    "        fragmetto-cli plan PLIK (-n ILOŚĆ | -s ROZMIAR[B|KB|MB|GB])\n"
    "        fragmetto-cli --help | --version\n"
    "\n"
    "Dzieli plik na numerowane części (film.avi.001, film.avi.002, ...) i łączy pliki z powrotem,\n"
    "tak jak okno programu Fragmetto.\n"
    "\n"
    "Polecenia:\n"
    "  split  dzieli PLIK na części: ILOŚĆ części równej wielkości albo części po ROZMIAR\n"
    "         (ostatnia dostaje resztę); rozmiar, który dałby ponad 999 części, daje plan\n"
    "         na 999 części\n"
    "  join   łączy pliki w podanej kolejności; sama pierwsza część (.001) oznacza całą serię\n"
    "         (.002, .003, ...), a plik wyjściowy to jej nazwa bez \".001\"; seria, w której\n"
    "         brakuje części, choć są dalsze, nie zostanie połączona\n"
    "  plan   pokazuje plan podziału (ilość części, rozmiar części, rozmiar ostatniej części)\n"
    "         i niczego nie zapisuje\n"
    "\n"
    "Opcje:\n"
    "  -n, --count ILOŚĆ     ilość części, od 1 do 999\n"
    "  -s, --size ROZMIAR    rozmiar części z jednostką B, KB, MB albo GB (1 KB = 1024 B; bez\n"
    "                        jednostki: B), np. 700MB, 1.5GB; ułamek z kropką albo z separatorem\n"
    "                        dziesiętnym ustawień regionalnych (1,5GB)\n"
    "  -d, --folder KATALOG  katalog na części (domyślnie katalog dzielonego pliku)\n"
    "      --checksum        zapisuje też NAZWA.sha256 obok części (NAZWA: nazwa dzielonego pliku),\n"
    "                        tak że po połączeniu \"sha256sum -c NAZWA.sha256\" sprawdza wynik\n"
    "  -o, --output WYJŚCIE  plik wyjściowy połączenia (wymagany przy kilku plikach)\n"
    "  -q, --quiet           bez postępu i bez komunikatu o zakończeniu\n"
    "  -h, --help            pokazuje ten opis\n"
    "  -V, --version         pokazuje wersję programu\n"
    "\n"
    "Łączenie sprawdza wynik, gdy obok pierwszej części leży plik sum kontrolnych serii\n"
    "(NAZWA.sha256, .sha1, .md5 albo .sfv); niezgodny wynik nie zostaje zapisany.\n"
    "Przerwane dzielenie lub łączenie (Ctrl-C) nie zostawia niczego nowego, a istniejące pliki\n"
    "pozostają bez zmian. Postęp jest pokazywany tylko na terminalu.\n"
    "\n"
    "Kod wyjścia: 0 zakończono, 1 błąd, 2 złe użycie, 130 przerwano (SIGINT),\n"
    "143 przerwano (SIGTERM), 129 przerwano (SIGHUP).\n";

namespace {

struct KnownOption {
    char letter;       // 0: long form only
    const char* name;  // the long form, without "--"
    bool takesValue;
};

constexpr std::array<KnownOption, 8> kOptions{{
    {'n', "count", true},
    {'s', "size", true},
    {'d', "folder", true},
    {'o', "output", true},
    {0, "checksum", false},
    {'q', "quiet", false},
    {'h', "help", false},
    {'V', "version", false},
}};

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

const KnownOption* ByLetter(char letter)
{
    for (const KnownOption& option : kOptions)
        if (option.letter != 0 && option.letter == letter) return &option;
    return nullptr;
}

const KnownOption* ByName(std::string_view name)
{
    for (const KnownOption& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// "-n" or "--checksum": how an option is named in messages.
std::string Shown(const KnownOption& option)
{
    return option.letter != 0 ? std::string("-") + option.letter : std::string("--") + option.name;
}

std::optional<Command> CommandNamed(std::string_view name)
{
    if (name == "split") return Command::Split;
    if (name == "join") return Command::Join;
    if (name == "plan") return Command::Plan;
    return std::nullopt;
}

const char* CommandName(Command command)
{
    switch (command) {
    case Command::Split: return "split";
    case Command::Join: return "join";
    case Command::Plan: return "plan";
    default: return "";
    }
}

int ReadCount(const std::string& text)
{
    const std::optional<int> count = fragmetto::ReadPartCount(text);
    if (!count) throw UsageError("Ilość części " + Quoted(text) + " nie jest liczbą całkowitą od 1 do 999.");
    return *count;
}

// One option with its value (empty for a flag), checked against the command.
void Take(Arguments& arguments, const KnownOption& option, const std::string& value, std::vector<std::string>& given)
{
    given.push_back(Shown(option));
    switch (option.letter) {
    case 'n': arguments.count = ReadCount(value); return;
    case 's': arguments.size = ReadPartSize(value, fragmetto::DecimalSeparator()); return;
    case 'd':
        if (value.empty()) throw UsageError("Katalog wyjściowy (-d) nie może być pusty.");
        arguments.folder = value.back() == '/' ? value : value + '/';
        return;
    case 'o':
        if (value.empty()) throw UsageError("Plik wyjściowy (-o) nie może być pusty.");
        arguments.output = value;
        return;
    case 'q': arguments.quiet = true; return;
    case 0: arguments.checksum = true; return;
    default: return;
    }
}

// The options each command takes.
bool Applies(const std::string& option, Command command)
{
    if (option == "-q") return true;
    switch (command) {
    case Command::Split: return option == "-n" || option == "-s" || option == "-d" || option == "--checksum";
    case Command::Plan: return option == "-n" || option == "-s";
    case Command::Join: return option == "-o";
    default: return false;
    }
}

}  // namespace

PartSizeEntry ReadPartSize(std::string_view text, std::string_view separator)
{
    PartSizeEntry entry;
    entry.text = std::string(text);
    const std::string notANumber =
        "Rozmiar części " + Quoted(text) + " nie jest liczbą z jednostką B, KB, MB albo GB (lub bez jednostki).";

    // The unit: the letters at the end, blanks around them allowed.
    std::string_view number = text;
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    std::size_t letters = 0;
    while (letters < number.size()) {
        const char c = number[number.size() - 1 - letters];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
        ++letters;
    }
    if (letters > 0) {
        std::string unit(number.substr(number.size() - letters));
        std::transform(unit.begin(), unit.end(), unit.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        int index = -1;
        for (int u = 0; u < fragmetto::kUnitCount; ++u)
            if (unit == fragmetto::UnitName(u)) index = u;
        if (index < 0) throw UsageError(notANumber);
        entry.unit = index;
        number.remove_suffix(letters);
    }

    std::optional<double> value = fragmetto::ReadPlanNumber(number, separator);
    if (!value && separator != ".") value = fragmetto::ReadPlanNumber(number, ".");
    if (!value) throw UsageError(notANumber);
    if (*value <= 0) throw UsageError("Rozmiar części " + Quoted(text) + " musi być większy od zera.");
    if (*value * static_cast<double>(fragmetto::UnitFactor(entry.unit)) < 1.0)
        throw UsageError("Rozmiar części " + Quoted(text) + " jest mniejszy niż 1 B.");
    entry.value = *value;
    return entry;
}

Arguments ReadArguments(const std::vector<std::string>& list)
{
    Arguments arguments;
    // --help and --version answer whatever else the line holds.
    for (const std::string& argument : list) {
        if (argument == "--") break;
        if (argument == "-h" || argument == "--help") return arguments;
        if (argument == "-V" || argument == "--version") {
            arguments.command = Command::Version;
            return arguments;
        }
    }

    std::optional<Command> command;
    std::vector<std::string> given;  // the options given, as "-n", "--checksum"
    bool optionsEnded = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& argument = list[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const KnownOption* option = ByName(name);
            if (option == nullptr) throw UsageError("Nieznana opcja " + Quoted(argument) + ".");
            std::string value;
            if (option->takesValue) {
                if (equals != std::string::npos) {
                    value = argument.substr(equals + 1);
                } else if (i + 1 < list.size()) {
                    value = list[++i];
                } else {
                    throw UsageError("Opcja " + Quoted("--" + name) + " wymaga wartości.");
                }
            } else if (equals != std::string::npos) {
                throw UsageError("Opcja " + Quoted("--" + name) + " nie przyjmuje wartości.");
            }
            Take(arguments, *option, value, given);
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // Short options, several flags in one ("-qn 3"), a value attached ("-n3") or next.
            for (std::size_t at = 1; at < argument.size(); ++at) {
                const KnownOption* option = ByLetter(argument[at]);
                if (option == nullptr) throw UsageError("Nieznana opcja " + Quoted(std::string("-") + argument[at]) + ".");
                if (option->letter == 'h' || option->letter == 'V') {
                    Arguments answer;
                    answer.command = option->letter == 'h' ? Command::Help : Command::Version;
                    return answer;
                }
                if (!option->takesValue) {
                    Take(arguments, *option, {}, given);
                    continue;
                }
                std::string value;
                if (at + 1 < argument.size()) {
                    value = argument.substr(at + 1);
                } else if (i + 1 < list.size()) {
                    value = list[++i];
                } else {
                    throw UsageError("Opcja " + Quoted(Shown(*option)) + " wymaga wartości.");
                }
                Take(arguments, *option, value, given);
                break;
            }
        } else if (!command) {
            command = CommandNamed(argument);
            if (!command) throw UsageError("Nieznane polecenie " + Quoted(argument) + " (split, join albo plan).");
        } else {
            arguments.files.push_back(argument);
        }
    }

    if (!command) throw UsageError("Brak polecenia (split, join albo plan).");
    arguments.command = *command;
    for (const std::string& option : given)
        if (!Applies(option, *command))
            throw UsageError("Opcja " + Quoted(option) + " nie dotyczy polecenia " + Quoted(CommandName(*command)) + ".");

    switch (*command) {
    case Command::Split:
    case Command::Plan:
        if (arguments.files.empty()) throw UsageError("Brak pliku do podzielenia.");
        if (arguments.files.size() > 1) throw UsageError("Podaj jeden plik do podzielenia.");
        if (arguments.count && arguments.size) throw UsageError("Podaj ilość części (-n) albo ich rozmiar (-s), nie oba.");
        if (!arguments.count && !arguments.size) throw UsageError("Podaj ilość części (-n) albo ich rozmiar (-s).");
        break;
    case Command::Join:
        if (arguments.files.empty()) throw UsageError("Brak plików do połączenia.");
        if (arguments.files.size() > 1 && !arguments.output)
            throw UsageError("Przy kilku plikach do połączenia podaj plik wyjściowy (-o).");
        break;
    default: break;
    }
    return arguments;
}

}  // namespace cli
