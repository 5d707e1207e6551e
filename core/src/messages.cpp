/*
 * Gives the program's messages in Polish or in a translation, and the system's error reasons in a
 * matching language. The Polish texts are compiled in as kCatalogue and double as the keys into
 * gettext catalogues, which TranslationOf looks up, parses through ReadCatalogue and keeps for the
 * life of the program. UseLanguageOfEnvironment or SetLanguage stores the chosen translation in
 * the atomic current; Text then picks the pattern and fills in its arguments, with Polish standing
 * in for whatever is untranslated. Because translations are never freed, Text needs no lock.
 * SystemReason follows the two reasons variables, which UseLanguageOfEnvironment sets.
 */
#include "fragmetto/messages.h"

#include <locale.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fragmetto {
namespace {

// Marks a text in the program's own language: the message id its translations are found by.
// xgettext takes every text given to Polish() into the template po/fragmetto.pot (the target
// update_po).
consteval std::string_view Polish(std::string_view text)
{
    // Returns its argument unchanged; consteval makes the build fail for a text that is not a
    // compile-time constant.
    return text;
}

// One row of the table. Lookups go by position and ignore the stored message, which is there so
// that the compile-time check can compare it with the row's index.
struct Entry {
    Message message;
    // Shown as it stands when no translation applies, and compared byte for byte with a
    // catalogue's originals: a change of even one character here leaves the old translation
    // unfound until the catalogue carries the new text.
    std::string_view polish;
};

// Count_ has to stay the last enumerator, since its value is taken as the number of messages and
// so as the size of the table and of the texts in a Translation.
constexpr std::size_t kMessages = static_cast<std::size_t>(Message::Count_);

// In the order of the enumeration (checked below).
constexpr std::array<Entry, kMessages> kCatalogue{{
    {Message::SplitDone, Polish("Zakończono dzielenie plików")},
    {Message::JoinDone, Polish("Zakończono łączenie plików")},
    {Message::SplitStopped, Polish("Przerwano dzielenie plików")},
    {Message::JoinStopped, Polish("Przerwano łączenie plików")},
    {Message::AskStopSplit, Polish("Przerwać dzielenie plików?")},
    {Message::AskStopJoin, Polish("Przerwać łączenie plików?")},
    {Message::RemovedOldPart, Polish("Usunięto starą część \"%1\".")},
    {Message::RemovedOldParts, Polish("Usunięto stare części od \"%1\" do \"%2\".")},
    {Message::FreeSpaceForSplit, Polish("Na wybranym dysku jest %1 wolnego dla użytkownika miejsca.\n"
                                        "Do podzielenia plików potrzebne jest %2")},
    {Message::FreeSpaceForJoin, Polish("Na wybranym dysku jest %1 wolnego dla użytkownika miejsca.\n"
                                       "Dla połączonych plików potrzebne jest %2")},
    {Message::EmptySource, Polish("Błąd otwarcia pliku\n"
                                  "Plik jest pusty")},
    {Message::FolderToSplit, Polish("Nie można dodawać katalogów do podzielenia (-:")},
    {Message::MissingPart, Polish("Brakuje części \"%1\". Lista kończy się na poprzedniej części.")},
    {Message::OutputIsInput, Polish("Plik wyjściowy \"%1\" jest jednym z plików do połączenia (\"%2\").\n"
                                    "Wybierz inną nazwę pliku wyjściowego.")},
    {Message::PartIsSource,
     Polish("Część \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.")},
    {Message::ChecksumFileIsSource,
     Polish("Plik sum kontrolnych \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.")},
    {Message::NotARegularFile, Polish("Plik \"%1\" nie jest zwykłym plikiem.")},
    {Message::FileInUse, Polish("Plik \"%1\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.")},
    {Message::DescriptorPath, Polish("Ścieżka \"%1\" prowadzi do deskryptora pliku procesu (jak /dev/stdin lub "
                                     "/dev/stdout), a nie do pliku w katalogu. Nic nie zostało zapisane.")},
    {Message::LocksOff, Polish("Działano bez blokad: nie można użyć katalogu blokad \"%1\" (%2). Inne okno lub "
                               "polecenie programu Fragmetto mogło w tym czasie używać tych samych plików.")},
    {Message::CannotOpen, Polish("Nie można otworzyć pliku \"%1\". %2")},
    {Message::CannotCreate, Polish("Nie można utworzyć pliku \"%1\". %2")},
    {Message::CannotCreateFolder, Polish("Nie można utworzyć katalogu \"%1\". %2")},
    {Message::ReadFailed, Polish("Błąd odczytu pliku \"%1\". %2")},
    {Message::WriteFailed, Polish("Błąd zapisu pliku \"%1\". %2")},
    {Message::CannotRemove, Polish("Nie można usunąć pliku \"%1\". %2")},
    {Message::DigestFailed, Polish("Nie można obliczyć sumy kontrolnej %1.")},
    {Message::ChecksumUnreadable, Polish("Nie można odczytać pliku sum kontrolnych \"%1\". %2")},
    {Message::ChecksumNotRegular, Polish("Plik sum kontrolnych \"%1\" nie jest zwykłym plikiem.")},
    {Message::ChecksumTooLarge, Polish("Plik sum kontrolnych \"%1\" jest za duży (ponad %2).")},
    {Message::ChecksumNoEntry, Polish("Plik sum kontrolnych \"%1\" nie zawiera sumy pliku \"%2\".")},
    {Message::ChecksumMalformed,
     Polish("Plik sum kontrolnych \"%1\" zawiera w wierszu %2 błędną sumę %3 pliku \"%4\".")},
    {Message::ChecksumMatch, Polish("Suma kontrolna %1 zgodna.")},
    {Message::ChecksumsMatch, Polish("Sumy kontrolne %1 zgodne.")},
    {Message::ChecksumMismatch, Polish("Suma kontrolna %1 pliku \"%2\" nie zgadza się z plikiem \"%3\".")},
    {Message::Unchecked, Polish("Nie sprawdzono sumy kontrolnej. %1")},
    {Message::NotTheWholeSeries,
     Polish("Lista nie jest całą serią pliku \"%1\", którą sprawdza plik sum kontrolnych \"%2\".")},
    {Message::NotInChecksumFile, Polish("Plik sum kontrolnych \"%1\" nie wymienia pliku \"%2\".")},
    {Message::NotOnTheList, Polish("Na liście brakuje pliku \"%2\", który wymienia plik sum kontrolnych \"%1\".")},
    {Message::OrderDiffers, Polish("Plik \"%2\" stoi na liście w innym miejscu niż w pliku sum kontrolnych \"%1\".")},
    {Message::ListedTwice, Polish("Plik \"%1\" występuje na liście więcej niż raz.")},
    {Message::NoChecksumFile, Polish("Obok \"%1\" nie ma pliku sum kontrolnych \"%2\" (ani .sha1, .md5, .sfv).")},
    {Message::ChecksumRequired, Polish("Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. %1")},
    {Message::KeepMismatched, Polish("%1 Zachować połączony plik mimo to?")},
    {Message::CheckingChecksum, Polish("sprawdzanie sumy kontrolnej")},
    {Message::PartsDamaged,
     Polish("Części niezgodne z ich sumami kontrolnymi w pliku \"%2\": %1. Połączenie nie zostało wykonane.")},
    {Message::VerifyAllGood, Polish("Wszystkie części są zgodne: serię można połączyć.")},
    {Message::VerifyCannotJoin,
     Polish("Serii nie można połączyć w obecnym stanie: uszkodzone lub brakujące części: %1 z %2.")},
    {Message::VerifyUnchecked, Polish("Nie wszystkie części można sprawdzić: %1 z %2 nie ma sumy kontrolnej.")},
    {Message::VerifySeriesMismatch,
     Polish("Połączone części nie zgadzają się z sumą kontrolną %1 w pliku \"%2\", który nie ma sum pojedynczych "
            "części: nie wiadomo, która część jest uszkodzona.")},
    {Message::CompanionInput, Polish("Plik \"%1\" nie jest częścią, lecz plikiem sum kontrolnych albo plikiem "
                                     "naprawczym serii \"%2\". Usuń go z listy plików do połączenia.")},
    {Message::PartTooLargeForFolder,
     Polish(
         "Część o rozmiarze %1 (%2) nie zmieści się w katalogu \"%3\": system plików %4 przyjmuje pliki do %5 (%6).")},
    {Message::FileTooLargeForFolder,
     Polish(
         "Plik o rozmiarze %1 (%2) nie zmieści się w katalogu \"%3\": system plików %4 przyjmuje pliki do %5 (%6).")},
    {Message::SplitIntoFittingParts, Polish("%1 Podzielić plik na części po %2?")},
    {Message::RateAndTimeLeft, Polish("%1/s  ·  zostało %2")},
    {Message::ProgramPathNotUtf8,
     Polish("Ścieżki programu \"%1\" nie można zapisać w pozycji pulpitu: nie jest poprawnym tekstem UTF-8")},
    {Message::PlanSourceSize, Polish("Rozmiar : %1")},
    {Message::PlanPartCount, Polish("Ilość plików : %1")},
    {Message::PlanPartSize, Polish("Rozmiar części : %1")},
    {Message::PlanLastPart, Polish("Ostatnia część : %1")},
    {Message::PlanFolderLimit, Polish("Największy plik w katalogu : %1 (system plików %2)")},
    {Message::CliFitWithoutLimit,
     Polish("Rozmiar \"fit\" nie ma znaczenia dla katalogu \"%1\": jego system plików nie ogranicza rozmiaru plików.")},
    {Message::CliSizeThatFits, Polish("Zmieszczą się części po najwyżej %1 B: -s %1 albo -s fit.")},
    {Message::StreamEmpty, Polish("Standardowe wejście nie dało żadnych danych: nic nie zostało zapisane.")},
    {Message::StreamTooLong,
     Polish("Dane ze standardowego wejścia nie mieszczą się w 999 częściach po %1: nic nie zostało zapisane.")},
    {Message::StreamProgress, Polish("wczytano %1  ·  %2/s")},
    {Message::CliHelp,
     Polish("Użycie: fragmetto-cli split PLIK (-n ILOŚĆ | -s ROZMIAR) [-d KATALOG] [OPCJE]\n"
            "        fragmetto-cli split - -s ROZMIAR --name NAZWA [-d KATALOG] [OPCJE]\n"
            "        fragmetto-cli join PLIK.001 [-o WYJŚCIE] [OPCJE]\n"
            "        fragmetto-cli join PLIK... -o WYJŚCIE [OPCJE]\n"
            "        fragmetto-cli plan PLIK (-n ILOŚĆ | -s ROZMIAR) [-d KATALOG] [--json]\n"
            "        fragmetto-cli verify PLIK.001 | PLIK... [-q]\n"
            "        fragmetto-cli repair PLIK.001 [-q | -v]\n"
            "        fragmetto-cli --help | --version\n"
            "\n"
            "Dzieli plik na numerowane części (film.avi.001, film.avi.002, ...) i łączy pliki z powrotem,\n"
            "tak jak okno programu Fragmetto.\n"
            "\n"
            "Polecenia:\n"
            "  split  dzieli PLIK na ILOŚĆ części równej wielkości albo na części po ROZMIAR (ostatnia\n"
            "         dostaje resztę); PLIK \"-\" to standardowe wejście, czytane do końca: części\n"
            "         NAZWA.001, NAZWA.002, ... powstają w KATALOGU (domyślnie bieżącym)\n"
            "  join   łączy pliki w podanej kolejności; sama pierwsza część (.001) oznacza całą serię\n"
            "         (.002, .003, ...), a plik wyjściowy to jej nazwa bez \".001\"; seria, w której\n"
            "         brakuje części, choć są dalsze, nie zostanie połączona; WYJŚCIE \"-\" albo\n"
            "         /dev/stdout to standardowe wyjście\n"
            "  plan   pokazuje plan podziału (rozmiar pliku, ilość części, rozmiar części i ostatniej\n"
            "         części, w bajtach) i niczego nie zapisuje\n"
            "  verify sprawdza każdą część serii (sama pierwsza część oznacza całą serię, także części,\n"
            "         które wymienia jej plik sum kontrolnych) albo każdy podany plik z jego sumą\n"
            "         kontrolną obok (NAZWA.sha256, .sha1, .md5, .sfv) i wypisuje \"część: OK\",\n"
            "         \"DAMAGED\" (uszkodzona), \"MISSING\" (brak) albo \"NOT CHECKED\" (nie ma\n"
            "         czym sprawdzić), a na końcu, czy serię można połączyć; niczego nie zapisuje;\n"
            "         kod wyjścia 0 tylko wtedy, gdy każda część jest dobra\n"
            "  repair odbudowuje uszkodzone i brakujące części serii z jej plików naprawczych\n"
            "         (NAZWA.par2, NAZWA.vol*.par2, także utworzonych przez par2 create); za mało\n"
            "         danych naprawczych: nic nie zostaje zapisane, a komunikat podaje, ilu bloków\n"
            "         brakuje i ile jest dostępnych\n"
            "\n"
            "Opcje:\n"
            "  -n, --count=ILOŚĆ       ilość części, od 1 do 999 i nie większa niż rozmiar pliku w bajtach\n"
            "  -s, --size=ROZMIAR      największy rozmiar części: liczba (ułamek po kropce albo przecinku)\n"
            "                          z jednostką K, M, G, T, KiB, MiB, GiB, TiB (potęgi 1024) albo kB,\n"
            "                          KB, MB, GB, TB (potęgi 1000); bez jednostki albo z B: bajty;\n"
            "                          np. 700M = 734003200 B, 4.7GB = 4700000000 B; albo nośnik:\n"
            "                          fat32 (4294967295 B), cd (700M), dvd (4.7GB), dvd-dl (8.5GB),\n"
            "                          bd (25GB), fit (największy plik, jaki przyjmie system plików\n"
            "                          katalogu części); rozmiar, który dałby ponad 999 części, jest\n"
            "                          złym użyciem\n"
            "  -d, --folder=KATALOG    katalog na części (split, plan; domyślnie katalog pliku)\n"
            "      --name=NAZWA        nazwa części ze standardowego wejścia (split -)\n"
            "      --checksum          zapisuje też NAZWA.sha256 obok części (NAZWA: nazwa dzielonego\n"
            "                          pliku), tak że po połączeniu \"sha256sum -c NAZWA.sha256\"\n"
            "                          sprawdza wynik (split); plik ma też wiersz każdej części:\n"
            "                          \"sha256sum -c --ignore-missing NAZWA.sha256\" sprawdza części\n"
            "      --recovery=ILE      zapisuje też pliki naprawcze PAR 2.0 (NAZWA.par2,\n"
            "                          NAZWA.volAAA+BBB.par2), z których można odbudować uszkodzone\n"
            "                          albo brakujące części o łącznym rozmiarze do ILE: procent pliku\n"
            "                          (10%) albo rozmiar (50M) (split)\n"
            "  -o, --output=WYJŚCIE    plik wyjściowy połączenia (join; wymagany przy kilku plikach)\n"
            "      --no-verify         łączy bez sprawdzania sumy kontrolnej (join)\n"
            "      --require-checksum  połączenie, którego nie można sprawdzić, jest błędem (join)\n"
            "      --json              plan w postaci JSON, dla skryptów (plan)\n"
            "  -q, --quiet             bez postępu i bez komunikatu o zakończeniu\n"
            "  -v, --verbose           wypisuje każdy utworzony, zastąpiony i usunięty plik\n"
            "                          i komunikat o zakończeniu\n"
            "  -h, --help              pokazuje ten opis\n"
            "  -V, --version           pokazuje wersję programu\n"
            "\n"
            "Łączenie sprawdza wynik, gdy obok pierwszej części leży plik sum kontrolnych serii\n"
            "(NAZWA.sha256, .sha1, .md5 albo .sfv): niezgodny wynik nie zostaje zapisany, a gdy\n"
            "wynik idzie na standardowe wyjście, niezgodność jest błędem po jego zapisaniu.\n"
            "Część, która ma w tym pliku własny wiersz, jest sprawdzana przed zapisaniem czegokolwiek,\n"
            "a uszkodzona część zostaje wskazana; plik sum kontrolnych albo plik naprawczy (.par2)\n"
            "serii podany jako plik do połączenia jest odrzucany. Gdy obok serii leżą jej pliki\n"
            "naprawcze, łączenie najpierw odbudowuje uszkodzone i brakujące części, a potem łączy\n"
            "całą serię; komunikat o zakończeniu wymienia odbudowane części.\n"
            "Przerwane dzielenie lub łączenie (Ctrl-C) nie zostawia niczego nowego, a istniejące\n"
            "pliki pozostają bez zmian. Postęp i komunikat o zakończeniu są pokazywane na\n"
            "terminalu albo z opcją -v, uwagi o usuniętych starych częściach i o niesprawdzonym\n"
            "połączeniu zawsze.\n"
            "\n"
            "Kod wyjścia: 0 zakończono, 1 błąd, 2 złe użycie, 130 przerwano (SIGINT),\n"
            "143 przerwano (SIGTERM), 129 przerwano (SIGHUP).\n")},
    {Message::CliTryHelp, Polish("Więcej informacji: 'fragmetto-cli --help'.")},
    {Message::CliNoCommand, Polish("Brak polecenia (split, join albo plan).")},
    {Message::CliUnknownCommand, Polish("Nieznane polecenie \"%1\" (split, join albo plan).")},
    {Message::CliUnknownOption, Polish("Nieznana opcja \"%1\".")},
    {Message::CliAmbiguousOption, Polish("Opcja \"%1\" jest niejednoznaczna: %2.")},
    {Message::CliOptionNeedsValue, Polish("Opcja \"%1\" wymaga wartości.")},
    {Message::CliOptionTakesNoValue, Polish("Opcja \"%1\" nie przyjmuje wartości.")},
    {Message::CliOptionNotForCommand, Polish("Opcja \"%1\" nie dotyczy polecenia \"%2\".")},
    {Message::CliOptionOnlyForStream, Polish("Opcja \"%1\" dotyczy tylko dzielenia standardowego wejścia (split -).")},
    {Message::CliBadCount, Polish("Ilość części \"%1\" nie jest liczbą całkowitą od 1 do 999.")},
    {Message::CliSizeNotASize, Polish("Rozmiar części \"%1\" nie jest liczbą z jednostką K, M, G, T, KiB, MiB, GiB, "
                                      "TiB, kB, KB, MB, GB, TB albo B (lub bez jednostki).")},
    {Message::CliSizeNotPositive, Polish("Rozmiar części \"%1\" musi być większy od zera.")},
    {Message::CliSizeBelowOneByte, Polish("Rozmiar części \"%1\" jest mniejszy niż 1 B.")},
    {Message::CliSizeTooLarge, Polish("Rozmiar części \"%1\" jest za duży.")},
    {Message::CliEmptyFolder, Polish("Katalog wyjściowy (-d) nie może być pusty.")},
    {Message::CliEmptyOutput, Polish("Plik wyjściowy (-o) nie może być pusty.")},
    {Message::CliBadName, Polish("Nazwa części \"%1\" (--name) musi być nazwą pliku, bez \"/\".")},
    {Message::CliNoFileToSplit, Polish("Brak pliku do podzielenia.")},
    {Message::CliOneFileToSplit, Polish("Podaj jeden plik do podzielenia.")},
    {Message::CliCountOrSize, Polish("Podaj ilość części (-n) albo ich rozmiar (-s).")},
    {Message::CliCountAndSize, Polish("Podaj ilość części (-n) albo ich rozmiar (-s), nie oba.")},
    {Message::CliNoFilesToJoin, Polish("Brak plików do połączenia.")},
    {Message::CliJoinNeedsOutput, Polish("Przy kilku plikach do połączenia podaj plik wyjściowy (-o).")},
    {Message::CliStreamNeedsName, Polish("Przy dzieleniu standardowego wejścia (-) podaj nazwę części (--name).")},
    {Message::CliStreamNeedsSize,
     Polish("Standardowe wejście (-) dzieli się według rozmiaru części (-s): jego rozmiar nie jest znany z góry.")},
    {Message::CliPlanNeedsFile, Polish("Plan wymaga pliku: rozmiar standardowego wejścia (-) nie jest znany z góry.")},
    {Message::CliVerifyConflict, Polish("Opcje \"--no-verify\" i \"--require-checksum\" wykluczają się.")},
    {Message::CliNoFilesToVerify, Polish("Brak plików do sprawdzenia.")},
    {Message::CliTooManyParts, Polish("Rozmiar części \"%1\" (%2 B) dałby %3 części, a może ich być najwyżej 999: "
                                      "najmniejszy rozmiar na 999 części to %4 B (-s %4).")},
    {Message::CliCountAboveSize,
     Polish("Ilość części %1 jest większa niż rozmiar pliku \"%2\" (%3 B): każda część musi mieć co najmniej 1 B.")},
    {Message::CliMade, Polish("Utworzono \"%1\".")},
    {Message::CliReplaced, Polish("Zastąpiono \"%1\".")},
    {Message::Par2PartOk, Polish("Część \"%1\": OK")},
    {Message::Par2PartDamaged, Polish("Część \"%1\": DAMAGED (uszkodzone bloki: %2 z %3)")},
    {Message::Par2PartMissing, Polish("Część \"%1\": MISSING")},
    {Message::Par2JoinableAsItIs, Polish("Serię można połączyć bez zmian.")},
    {Message::Par2Repairable, Polish("Serię można naprawić (brakujące bloki: %1, dostępne bloki naprawcze: %2).")},
    {Message::Par2NotRepairable,
     Polish("Serii nie można naprawić (brakujące bloki: %1, dostępne bloki naprawcze: %2).")},
    {Message::Par2CannotRepair, Polish("Nie można naprawić serii \"%1\" (brakujące bloki: %2, dostępne bloki "
                                       "naprawcze: %3). Nic nie zostało zapisane.")},
    {Message::Par2NoRecoveryFiles, Polish("Obok części \"%1\" nie ma plików naprawczych jej serii.")},
    {Message::Par2RebuiltMismatch,
     Polish("Odbudowana część \"%1\" nie zgadza się z sumą MD5 z plików naprawczych. Nic nie zostało zapisane.")},
    {Message::Par2Rebuilt, Polish("Odbudowano części: %1.")},
    {Message::Par2CheckingParts, Polish("sprawdzanie części")},
    {Message::Par2RebuildingParts, Polish("odbudowywanie części")},
    {Message::RemovedOldRecovery, Polish("Usunięto stary plik naprawczy \"%1\".")},
    {Message::CliBadRecovery,
     Polish("Nieprawidłowa ilość danych naprawczych: \"%1\" (podaj procent, np. 10%, albo rozmiar, np. 50M).")},
    {Message::CliRecoveryNeedsFile,
     Polish("Opcja --recovery wymaga pliku: standardowego wejścia nie można przeczytać drugi raz.")},
    {Message::CliRepairNeedsFirstPart, Polish("Polecenie repair przyjmuje jedną pierwszą część serii (.001).")},
    {Message::CliFreeSpaceForSplit,
     Polish("W katalogu \"%1\" jest %2 wolnego dla użytkownika miejsca, a do podzielenia pliku potrzeba %3: zwolnij "
            "miejsce albo wybierz inny katalog (-d).")},
    {Message::CliFreeSpaceForJoin, Polish("W katalogu \"%1\" jest %2 wolnego dla użytkownika miejsca, a połączony plik "
                                          "potrzebuje %3: zwolnij miejsce albo wybierz inny plik wyjściowy (-o).")},
    {Message::CliEmptySource, Polish("Plik \"%1\" jest pusty: nie ma czego dzielić.")},
    {Message::CliFolderMissing, Polish("Katalog \"%1\" nie istnieje: utwórz go albo wybierz inny.")},
    {Message::CliHelpSplitSpelling,
     Polish("  -b ROZMIAR              to samo co -s, jak w poleceniu split (split -b 100M)\n")},
    {Message::UndoFailed, Polish("%1\n"
                                 "Nie udało się cofnąć zmian: pliki są teraz częściowo nowe, a częściowo stare.")},
    {Message::MixedNewFiles, Polish("Nowe są: %1.")},
    {Message::MixedKeptFiles, Polish("Stare pliki zachowano pod ukrytymi nazwami: %1.")},
    {Message::KeptAs, Polish("\"%1\" jako \"%2\"")},
    {Message::EarlierRunMixed, Polish("Wcześniejsze uruchomienie programu Fragmetto zostawiło pliki częściowo nowe, a "
                                      "częściowo stare, i nie można tego teraz naprawić. %1")},
    {Message::CommitFinished, Polish("Dokończono przerwane wcześniej zapisywanie plików: %1.")},
    {Message::CommitUndone, Polish("Cofnięto przerwane wcześniej zapisywanie plików: %1.")},
    {Message::RemovedTemporary, Polish("Usunięto plik tymczasowy przerwanego uruchomienia \"%1\".")},
    {Message::LocksMoved,
     Polish("Działano bez blokad: katalog blokad \"%1\" został w tym czasie usunięty lub zastąpiony. Inne okno lub "
            "polecenie programu Fragmetto mogło w tym czasie używać tych samych plików.")},
}};

// Compares row i with enumerator i, which lets the lookups index the table without a search. A row
// missing at the end is value-initialised by the language, with an empty text, so it fails here
// too.
consteval bool InTheOrderOfTheEnumeration()
{
    for (std::size_t i = 0; i < kMessages; ++i)
        if (kCatalogue[i].message != static_cast<Message>(i) || kCatalogue[i].polish.empty()) return false;
    return true;
}
static_assert(InTheOrderOfTheEnumeration(), "each message has its Polish text, in the order of the enumeration");

// The placeholders %1 ... %9 a text holds.
std::set<char> Placeholders(std::string_view text)
{
    // A set, so order and repetition do not count: "%2 z %1" equals "%1 z %2", and a %1 used twice
    // equals one used once. A translation may therefore reorder or repeat its placeholders.
    std::set<char> found;
    // Written as i + 1 < size, the bound keeps the look-ahead inside the text and also ends at
    // once for an empty one, where size - 1 would wrap. One digit is read: "%10" counts as %1
    // followed by a zero.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text[i + 1]);
    return found;
}

// The translations of one language, from its catalogue: for each message its text, or none where
// the catalogue has no translation of it (the message is then given in Polish).
struct Translation {
    std::string name;   // the language, as the catalogue was found under ("en", "pt_BR")
    // Must not change or move once texts is filled, or the views would point at storage that is no
    // longer theirs.
    std::string bytes;  // the catalogue, which the texts point into
    // Indexed by the message's number, like kCatalogue; an empty view stands for no translation.
    std::array<std::string_view, kMessages> texts;
};

// A number of a .mo file, in the byte order the file was written in.
std::optional<std::uint32_t> Number(std::string_view bytes, std::uint64_t at, bool bigEndian)
{
    // The offset is 64 bits wide, so adding 4 cannot wrap for offsets built from 32-bit numbers,
    // and one past the end is refused rather than read.
    if (at + 4 > bytes.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Goes from the most significant byte down: for i = 0 a little-endian file gives the last
        // of the four bytes, a big-endian one the first. The cast to unsigned char keeps bytes
        // from 0x80 up from being sign-extended into the value.
        const auto byte = static_cast<unsigned char>(
            bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(bigEndian ? i : 3 - i)]);
        value = (value << 8U) | byte;
    }
    return value;
}

// Reads a catalogue in GNU gettext's .mo format (as msgfmt writes it): a header of 32-bit
// numbers (the magic number 0x950412de in the file's byte order, the revision, the number of
// texts, the offsets of the table of originals and of the table of translations), each table a
// length and an offset per text, each text ending with a zero byte. A text of plural forms gives
// its first; the header (the empty original) must name UTF-8 as the texts' character set. A
// translation that drops or adds a placeholder would lose or garble a file's name: that message
// stays Polish. None where the bytes are no such catalogue.
std::unique_ptr<Translation> ReadCatalogue(std::string name, std::string bytes)
{
    auto translation = std::make_unique<Translation>();
    translation->name = std::move(name);
    translation->bytes = std::move(bytes);
    // The view is taken from the string in its final place, on the heap. Taken before the move it
    // could dangle, as a short string may hold its characters inside the object itself.
    const std::string_view file = translation->bytes;
    const std::optional<std::uint32_t> magic = Number(file, 0, false);
    // The byte order is not known yet, so the number was read as little-endian; a big-endian file
    // then shows the magic number with its bytes reversed, 0xde120495.
    if (!magic || (*magic != 0x950412deU && *magic != 0xde120495U)) return nullptr;
    const bool bigEndian = *magic == 0xde120495U;
    const std::optional<std::uint32_t> revision = Number(file, 4, bigEndian);
    const std::optional<std::uint32_t> count = Number(file, 8, bigEndian);
    const std::optional<std::uint32_t> originals = Number(file, 12, bigEndian);
    const std::optional<std::uint32_t> translations = Number(file, 16, bigEndian);
    // The upper 16 bits are the major revision: 0 and 1 pass with whatever minor number,
    // 0x00020000 is refused.
    if (!revision || (*revision >> 16U) > 1 || !count || !originals || !translations) return nullptr;
    // The text of the table entry `index` at `table`, up to its first zero byte.
    const auto text = [&](std::uint32_t table, std::uint32_t index) -> std::optional<std::string_view> {
        // An entry takes 8 bytes, the length and then the offset: for a table at 28, entry 2
        // starts at 44 and its offset is at 48. Computed in 64 bits so that large values from the
        // file do not wrap back into range.
        const std::uint64_t entry = std::uint64_t{table} + std::uint64_t{index} * 8;
        const std::optional<std::uint32_t> length = Number(file, entry, bigEndian);
        const std::optional<std::uint32_t> offset = Number(file, entry + 4, bigEndian);
        // The comparison is >= rather than > to leave room for the closing zero byte read next: in
        // a file of 100 bytes, offset 90 with length 9 has its zero at 99, while length 10 is
        // refused.
        if (!length || !offset || std::uint64_t{*offset} + *length >= file.size()) return std::nullopt;
        if (file[std::size_t{*offset} + *length] != '\0') return std::nullopt;
        const std::string_view whole = file.substr(*offset, *length);
        // Plural forms are separated by zero bytes within the stated length, so this cut gives the
        // first; with no zero inside, find gives npos and the text stays whole.
        return whole.substr(0, whole.find('\0'));
    };
    // Keys and values are views into translation->bytes. The map itself is dropped at the end,
    // while the views copied into texts remain valid with the bytes.
    std::unordered_map<std::string_view, std::string_view> byOriginal;
    // The count comes from the file; one too large for it ends the loop at the first entry that
    // lies beyond the end.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::optional<std::string_view> original = text(*originals, i);
        const std::optional<std::string_view> translated = text(*translations, i);
        if (!original || !translated) return nullptr;
        // If an original occurs twice, emplace keeps the first translation.
        byOriginal.emplace(*original, *translated);
    }
    // The header is looked up under the empty original. Where there is none, or it has no charset
    // field, the texts are taken as they are.
    if (const auto header = byOriginal.find(std::string_view()); header != byOriginal.end()) {
        const std::string_view fields = header->second;
        const std::size_t at = fields.find("charset=");
        if (at != std::string_view::npos) {
            // The value runs to the next space, semicolon or newline; where none follows, the
            // count is larger than what is left and substr stops at the end. "text/plain;
            // charset=utf-8" gives utf-8.
            std::string charset(fields.substr(at + 8, fields.find_first_of(" ;\n", at + 8) - (at + 8)));
            // ASCII letters are raised by hand, so that the result does not depend on the C locale
            // as toupper would.
            for (char& c : charset) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            if (charset != "UTF-8" && charset != "UTF8") return nullptr;
        }
    }
    for (std::size_t i = 0; i < kMessages; ++i) {
        const std::string_view polish = kCatalogue[i].polish;
        // The lookup starts from the program's messages, so catalogue entries that match none are
        // ignored, and an outdated catalogue still serves for the texts it shares with the table.
        const auto found = byOriginal.find(polish);
        if (found != byOriginal.end() && !found->second.empty() && Placeholders(found->second) == Placeholders(polish))
            translation->texts[i] = found->second;
    }
    return translation;
}

// "pl", "pl_PL", "pl_PL.UTF-8", "pl_PL@euro": the language part, before "_", "." or "@".
std::string_view LanguageCode(std::string_view name)
{
    // Without such a character find_first_of gives npos and the whole name is returned; "C.UTF-8"
    // gives C. The result is a view into name and lives no longer than its characters.
    return name.substr(0, name.find_first_of("_.@"));
}

// Two languages have a value of their own here; the rest, "de" say, and an empty name give none.
// The comparison is case-sensitive, so "PL" gives none too.
std::optional<Language> LanguageNamed(std::string_view name)
{
    const std::string_view code = LanguageCode(name);
    if (code == "pl") return Language::Polish;
    if (code == "en") return Language::English;
    return std::nullopt;
}

// The names a catalogue of the language `name` may be found under, as gettext looks for them:
// "pt_BR.UTF-8@x" gives pt_BR.UTF-8@x, pt_BR@x, pt_BR, pt@x, pt.
std::vector<std::string> CatalogueNames(std::string_view name)
{
    const std::size_t at = name.find('@');
    // The modifier keeps its "@", so that it can be appended to a shorter name as it is. Without
    // one it is empty, and the names with and without it coincide.
    const std::string_view modifier = at == std::string_view::npos ? std::string_view() : name.substr(at);
    const std::string_view withoutModifier = name.substr(0, at);
    const std::string_view withoutCodeset = withoutModifier.substr(0, withoutModifier.find('.'));
    const std::string_view code = LanguageCode(name);
    std::vector<std::string> names;
    // Most specific first, since TranslationOf takes the first name that has a catalogue.
    for (std::string candidate :
         {std::string(name), std::string(withoutCodeset) + std::string(modifier), std::string(withoutCodeset),
          std::string(code) + std::string(modifier), std::string(code)}) {
        // A name is a file name in the catalogues' folder: nothing that leaves it.
        const bool usable =
            !candidate.empty() && candidate.find('/') == std::string::npos && candidate != "." && candidate != "..";
        // Parts the name lacks make candidates coincide, so repeats are left out: "de_AT.UTF-8"
        // gives de_AT.UTF-8, de_AT and de, while "de" gives just de.
        if (usable && std::find(names.begin(), names.end(), candidate) == names.end())
            names.push_back(std::move(candidate));
    }
    return names;
}

// The catalogues read so far: each stays as long as the program runs, so that the texts given
// out stay valid.
struct Catalogues {
    // Guards the three members below, and is held while the finder runs.
    std::mutex mutex;
    CatalogueFinder finder = ProgramCatalogues();
    std::map<std::string, const Translation*> byName;  // by the name looked for; null: none there
    // Owns the translations that byName points to. Entries are added and not removed; since they
    // are held by pointer, growth of the deque does not move a Translation.
    std::deque<std::unique_ptr<Translation>> kept;
};

// The object is created at the first call, and the default finder with it; the language guarantees
// that concurrent first calls create one object.
Catalogues& TheCatalogues()
{
    static Catalogues* const catalogues = new Catalogues;  // never destroyed: threads may still read texts at exit
    return *catalogues;
}

// The translations of the language `name` (a locale's or LANGUAGE's entry), from the first of its
// catalogue names the finder has a catalogue under; none where it has none.
const Translation* TranslationOf(std::string_view name)
{
    Catalogues& catalogues = TheCatalogues();
    // Held through the finder and the parsing, so two threads do not read one catalogue twice. The
    // mutex is not recursive: a finder must not call back into functions that look up translations
    // or replace the finder.
    const std::lock_guard lock(catalogues.mutex);
    for (const std::string& candidate : CatalogueNames(name)) {
        auto known = catalogues.byName.find(candidate);
        if (known == catalogues.byName.end()) {
            const Translation* read = nullptr;
            try {
                // An empty finder is allowed and counts as having no catalogue, since calling it
                // would throw. The candidate is copied into the Translation, as it is still needed
                // as the key below.
                if (std::optional<std::string> bytes = catalogues.finder ? catalogues.finder(candidate) : std::nullopt)
                    if (std::unique_ptr<Translation> translation = ReadCatalogue(candidate, std::move(*bytes)))
                        read = catalogues.kept.emplace_back(std::move(translation)).get();
            } catch (const std::exception&) {
                read = nullptr;  // a catalogue that cannot be read is none: the messages stay Polish
            }
            // A miss is stored too, as null, so the finder is asked at most once for a name until
            // UseCatalogues clears the map. A catalogue that ReadCatalogue refuses ends the same
            // way.
            known = catalogues.byName.emplace(candidate, read).first;
        }
        // Null moves on to the next, less specific name: with a catalogue for pt alone,
        // "pt_BR.UTF-8" records pt_BR.UTF-8 and pt_BR as missing and returns the one for pt.
        if (known->second != nullptr) return known->second;
    }
    return nullptr;
}

// The translations the messages are given in; none: Polish.
std::atomic<const Translation*> current{nullptr};

// Where the system's reasons come from once a language was asked for: the C library's own
// texts, which are English, or its translation for the locale of the language asked for. Neither:
// the reasons are left to the user's own locale.
std::atomic<bool> reasonsInEnglish{false};
// SystemReason reads this after reasonsInEnglish; null there means falling back to code.message().
std::atomic<locale_t> reasonsLocale{static_cast<locale_t>(nullptr)};

// A locale of the C library for the messages of the language `name`, where one is installed:
// the name itself where it names a country ("de_AT.UTF-8"), else the language's own country in
// UTF-8 ("pl" gives pl_PL.UTF-8). Made once for each name, kept to the end.
locale_t MessagesLocaleFor(std::string_view name)
{
    static std::mutex mutex;
    // On the heap and never destroyed, like the catalogues, so that a locale handed out stays
    // valid while the program exits.
    static auto* const made = new std::map<std::string, locale_t>;
    const std::lock_guard lock(mutex);
    const auto known = made->find(std::string(name));
    // A stored null counts as known: a name for which no locale was found is not tried again.
    if (known != made->end()) return known->second;
    std::string code(LanguageCode(name));
    std::string country = code;
    // The country is the language's code in capitals, de to DE, so "de" gives de_DE.UTF-8.
    for (char& c : country) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::vector<std::string> names;
    // A name with a country is tried first as it stands; the form built from the language follows
    // as a fallback, so "de_AT.UTF-8" can end at de_DE.UTF-8 where the Austrian locale is not
    // installed.
    if (name.find('_') != std::string_view::npos) names.emplace_back(name);
    names.push_back(code + "_" + country + ".UTF-8");
    locale_t found = static_cast<locale_t>(nullptr);
    for (const std::string& candidate : names) {
        // Creates a separate locale object and leaves the program's own locale alone; null moves
        // on to the next candidate. The object is not freed, as reasonsLocale may hold it.
        found = ::newlocale(LC_MESSAGES_MASK, candidate.c_str(), static_cast<locale_t>(nullptr));
        if (found != static_cast<locale_t>(nullptr)) break;
    }
    made->emplace(std::string(name), found);
    return found;
}

// The system's reasons are errno values in both categories on Linux.
bool IsErrnoValue(const std::error_code& code)
{
    // In another category the same number means something else, and looking it up as an errno
    // value would give an unrelated reason.
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

// The entries of the user's settings that name a language, in the order gettext reads them: those
// of LANGUAGE (a list such as "de:en:pl"), where the locale of messages is not C or POSIX, then
// that locale (the first of LC_ALL, LC_MESSAGES, LANG that is set). None under the C locale.
std::vector<std::string_view> LanguagesAskedFor(const std::function<const char*(const char*)>& get)
{
    // Unset and empty variables are treated alike. The names this function returns are views into
    // the strings that get gives, so those must outlive the result.
    const auto value = [&get](const char* name) -> std::string_view {
        const char* text = get(name);
        return text != nullptr ? std::string_view(text) : std::string_view();
    };
    std::string_view messages;
    // An empty variable does not stop the search: LC_ALL set to nothing with LANG=de_DE.UTF-8
    // gives the latter.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = value(name);
        if (!messages.empty()) break;
    }
    // The last test catches names such as C.UTF-8. Under such a locale LANGUAGE is not even read.
    const bool plain = messages.empty() || messages == "C" || messages == "POSIX" || LanguageCode(messages) == "C";
    if (plain) return {};
    std::vector<std::string_view> names;
    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
        // A colon at 0 marks an empty entry, which is skipped: "de::pl" gives de, leaves ":pl",
        // drops the empty entry and then takes pl. For the last entry colon is npos, so substr
        // takes the rest and the list becomes empty, which ends the loop.
        const std::size_t colon = list.find(':');
        if (colon != 0) names.push_back(list.substr(0, colon));
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
    // Comes last, so it decides when LANGUAGE is empty or leads to nothing. Naming a language
    // twice does no harm, as the first match decides.
    names.push_back(messages);
    return names;
}

}  // namespace

CatalogueFinder CataloguesIn(std::string folder)
{
    // The folder is moved into the closure, so the finder does not depend on the caller's string.
    // A call opens the file afresh; remembering the result is left to TranslationOf.
    return [folder = std::move(folder)](const std::string& language) -> std::optional<std::string> {
        // FRAGMETTO_TEXT_DOMAIN must be a string literal, as it is joined with its neighbours at
        // compile time. The language goes into the path as given; CatalogueNames has by then
        // dropped names with a slash and the names "." and "..".
        std::ifstream file(folder + "/" + language + "/LC_MESSAGES/" FRAGMETTO_TEXT_DOMAIN ".mo", std::ios::binary);
        if (!file) return std::nullopt;
        std::string bytes;
        constexpr std::size_t kLargest = std::size_t{16} << 20U;  // far above a catalogue of every message
        char buffer[65536];
        // The last read usually falls short and fails, yet its bytes count, hence the gcount test:
        // 70000 bytes come as 65536 and 4464. The next read on the failed stream gets nothing and
        // ends the loop.
        while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
            bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
            // Checked after each piece, so at most one buffer beyond 16 MiB is held before the
            // file is given up as no catalogue.
            if (bytes.size() > kLargest) return std::nullopt;
        }
        return bytes;
    };
}

CatalogueFinder ProgramCatalogues()
{
    CatalogueFinder installed = CataloguesIn(FRAGMETTO_LOCALEDIR);
#ifdef FRAGMETTO_BUILD_LOCALEDIR
    // A build with tests runs them from the build folder, where its catalogues are made.
    return [built = CataloguesIn(FRAGMETTO_BUILD_LOCALEDIR), installed](const std::string& language) {
        // The build folder is asked first, so its catalogue wins over an installed one of the same
        // name, which is used where the build folder has none.
        std::optional<std::string> found = built(language);
        return found ? found : installed(language);
    };
#else
    return installed;
#endif
}

void UseCatalogues(CatalogueFinder finder)
{
    Catalogues& catalogues = TheCatalogues();
    const std::lock_guard lock(catalogues.mutex);
    // The translation already in current stays in use: a new finder shows its effect at the next
    // SetLanguage or UseLanguageOfEnvironment, and in CatalogText for English, which looks up
    // again at each call. Clearing the names forgets the recorded misses as well.
    catalogues.finder = std::move(finder);
    catalogues.byName.clear();  // the catalogues read stay: texts given out may point into them
}

Language CurrentLanguage() noexcept
{
    // Read once into a local, so that a switch of language in another thread cannot fall between
    // the test for null and the use.
    const Translation* translation = current.load();
    if (translation == nullptr) return Language::Polish;
    // The name is that of the catalogue found: en_GB counts as English as well as en, and a
    // language with no value of its own is Other.
    return LanguageNamed(translation->name) == Language::English ? Language::English : Language::Other;
}

std::string CurrentLanguageName()
{
    const Translation* translation = current.load();
    // This is the name the catalogue was found under, not the one asked for: "pt_BR.UTF-8" served
    // by a catalogue for pt gives pt.
    return translation == nullptr ? std::string("pl") : translation->name;
}

void SetLanguage(Language chosen)
{
    // Other does not say which language is meant and so gives Polish, as does English where its
    // catalogue is not found. The two reasons variables are left as they were.
    current.store(chosen == Language::English ? TranslationOf("en") : nullptr);
}

// Gives the pattern with its placeholders still in it. The view stays valid to the end, since it
// points either into the table or into a kept translation; a number outside the enumeration gives
// an empty one.
std::string_view CatalogText(Message message, Language inLanguage)
{
    const auto index = static_cast<std::size_t>(message);
    if (index >= kMessages) return {};
    const Translation* translation = nullptr;
    if (inLanguage == Language::English) {
        translation = TranslationOf("en");
    } else if (inLanguage == Language::Other) {
        // Other stands for the translation in use, so it gives Polish when current is null.
        translation = current.load();
    }
    // The fallback is per message: one untranslated text comes in Polish amid the translated rest.
    if (translation != nullptr && !translation->texts[index].empty()) return translation->texts[index];
    return kCatalogue[index].polish;
}

// Builds the message from its pattern in one pass from left to right. Text put in is not scanned
// again, so a file name that itself holds "%2" comes out as it is: the pattern "%1 %2" with the
// arguments a%2 and b gives "a%2 b".
std::string Text(Message message, std::initializer_list<std::string_view> arguments)
{
    const auto index = static_cast<std::size_t>(message);
    const Translation* translation = current.load();
    // A number outside the enumeration leaves the pattern empty, and so the result.
    std::string_view pattern = index < kMessages ? kCatalogue[index].polish : std::string_view();
    if (translation != nullptr && index < kMessages && !translation->texts[index].empty())
        pattern = translation->texts[index];
    std::string text;
    text.reserve(pattern.size() + 64);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A percent sign without a digit from 1 to 9 after it is ordinary text, as in "(10%)" of
        // the help, and needs no doubling. The bound on i + 1 covers a pattern that ends in one.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto number = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A placeholder without an argument stays visible as written: with one argument, %1 is
            // index 0 and is replaced, while %2 is index 1 and falls through to be copied.
            if (number < arguments.size()) {
                text += *(arguments.begin() + number);
                // Moves onto the digit, which the loop's own step then passes.
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

// Looks just for Polish and English and passes over the rest without asking for their catalogues:
// "de:en" gives English even where a German catalogue exists.
std::optional<Language> LanguageAskedFor(const std::function<const char*(const char*)>& get)
{
    for (const std::string_view name : LanguagesAskedFor(get))
        if (const std::optional<Language> found = LanguageNamed(name)) return found;
    return std::nullopt;
}

// The first entry of the user's settings that is Polish or has a catalogue decides. gettext's own
// lookup (setlocale, then dgettext) is not used: it finds nothing where the user's locale is not
// generated on the system (setlocale fails, the messages' locale stays C) and it would ignore an
// entry of LANGUAGE then; the catalogues are read here instead, found by gettext's rules for
// their names and folders, so that the language follows the settings alone.
void UseLanguageOfEnvironment()
{
    const std::vector<std::string_view> asked = LanguagesAskedFor([](const char* name) { return std::getenv(name); });
    // Stays null both for Polish and where nothing matches; decided tells the two apart, being
    // empty in the second case.
    const Translation* chosen = nullptr;
    std::string_view decided;
    for (const std::string_view name : asked) {
        // Tested before the catalogues are asked: Polish is built in, and without this stop
        // "pl:en" would go on to English where there is no catalogue for pl.
        if (LanguageNamed(name) == Language::Polish) {
            decided = name;
            break;
        }
        // A failed lookup leaves chosen null, so running out of entries ends in Polish.
        if ((chosen = TranslationOf(name)) != nullptr) {
            decided = name;
            break;
        }
    }
    current.store(chosen);
    // Goes by the catalogue found, not by the entry asked for, so that the reasons match the
    // messages shown.
    reasonsInEnglish.store(chosen != nullptr && LanguageNamed(chosen->name) == Language::English);
    // English or no decision gives null. Polish or another language gives its C library locale,
    // for "de" that is de_DE.UTF-8, or null where none was found.
    reasonsLocale.store(decided.empty() || reasonsInEnglish.load() ? static_cast<locale_t>(nullptr)
                                                                   : MessagesLocaleFor(decided));
}

std::string SystemReason(const std::error_code& code)
{
    // Categories outside errno's have their own wording, which is passed on as it is.
    if (!IsErrnoValue(code)) return code.message();
    // English is the C library's own text. An English locale would not do: its translation
    // follows LANGUAGE, whose list may name another language after English ("en:pl").
    if (reasonsInEnglish.load()) {
        // strerrordesc_np gives the untranslated text whatever the locale, and null for a number
        // it does not know; the line below then words it as the C library does.
        if (const char* text = ::strerrordesc_np(code.value())) return text;
        return "Unknown error " + std::to_string(code.value());
    }
    // strerror_l takes the locale as an argument, so the program's own is not touched. With no
    // locale, code.message() below answers.
    if (const locale_t locale = reasonsLocale.load(); locale != static_cast<locale_t>(nullptr))
        return ::strerror_l(code.value(), locale);
    return code.message();
}

std::string WithFullStop(std::string text)
{
    // Adds the stop after a byte above "." in ASCII, letters and digits among them; a text that
    // ends in a full stop, a double quote, a closing round bracket or a space is left alone, and
    // so is an empty one. The cast matters for UTF-8: the last byte of "ą" is 0x85, which as a
    // signed char would be negative and get no stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace fragmetto
