#include "fragmetto/messages.h"

#include <locale.h>
#include <string.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace fragmetto {
namespace {

struct Entry {
    Message message;
    std::string_view polish;
    std::string_view english;
};

// In the order of the enumeration (the tests check it).
constexpr std::array<Entry, static_cast<std::size_t>(Message::Count_)> kCatalogue{{
    {Message::SplitDone, "Zakończono dzielenie plików", "Splitting finished"},
    {Message::JoinDone, "Zakończono łączenie plików", "Joining finished"},
    {Message::SplitStopped, "Przerwano dzielenie plików", "Splitting stopped"},
    {Message::JoinStopped, "Przerwano łączenie plików", "Joining stopped"},
    {Message::AskStopSplit, "Przerwać dzielenie plików?", "Stop splitting the file?"},
    {Message::AskStopJoin, "Przerwać łączenie plików?", "Stop joining the files?"},
    {Message::RemovedOldPart, "Usunięto starą część \"%1\".", "Removed the old part \"%1\"."},
    {Message::RemovedOldParts, "Usunięto stare części od \"%1\" do \"%2\".",
     "Removed the old parts from \"%1\" to \"%2\"."},
    {Message::FreeSpaceForSplit,
     "Na wybranym dysku jest %1 wolnego dla użytkownika miejsca.\nDo podzielenia plików potrzebne jest %2",
     "The chosen disk has %1 of free space available to the user.\nSplitting the file needs %2"},
    {Message::FreeSpaceForJoin,
     "Na wybranym dysku jest %1 wolnego dla użytkownika miejsca.\nDla połączonych plików potrzebne jest %2",
     "The chosen disk has %1 of free space available to the user.\nThe joined file needs %2"},
    {Message::EmptySource, "Błąd otwarcia pliku\nPlik jest pusty", "Cannot open the file\nThe file is empty"},
    {Message::FolderToSplit, "Nie można dodawać katalogów do podzielenia (-:", "Folders cannot be split (-:"},
    {Message::MissingPart, "Brakuje części \"%1\". Lista kończy się na poprzedniej części.",
     "The part \"%1\" is missing. The list ends with the part before it."},
    {Message::OutputIsInput,
     "Plik wyjściowy \"%1\" jest jednym z plików do połączenia (\"%2\").\nWybierz inną nazwę pliku wyjściowego.",
     "The output file \"%1\" is one of the files to join (\"%2\").\nChoose another name for the output file."},
    {Message::PartIsSource, "Część \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.",
     "The part \"%1\" is the same file as the one being split, \"%2\". Nothing was written."},
    {Message::ChecksumFileIsSource,
     "Plik sum kontrolnych \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.",
     "The checksum file \"%1\" is the same file as the one being split, \"%2\". Nothing was written."},
    {Message::NotARegularFile, "Plik \"%1\" nie jest zwykłym plikiem.", "\"%1\" is not a regular file."},
    {Message::FileInUse, "Plik \"%1\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.",
     "The file \"%1\" is in use by another Fragmetto window or command."},
    {Message::DescriptorPath,
     "Ścieżka \"%1\" prowadzi do deskryptora pliku procesu (jak /dev/stdin lub /dev/stdout), a nie do pliku w "
     "katalogu. Nic nie zostało zapisane.",
     "The path \"%1\" leads to a file descriptor of a process (like /dev/stdin or /dev/stdout), not to a file in a "
     "folder. Nothing was written."},
    {Message::LocksOff,
     "Działano bez blokad: nie można użyć katalogu blokad \"%1\" (%2). Inne okno lub polecenie programu Fragmetto "
     "mogło w tym czasie używać tych samych plików.",
     "Ran without locks: the lock folder \"%1\" cannot be used (%2). Another Fragmetto window or command may have "
     "used the same files meanwhile."},
    {Message::CannotOpen, "Nie można otworzyć pliku \"%1\". %2", "Cannot open the file \"%1\". %2"},
    {Message::CannotCreate, "Nie można utworzyć pliku \"%1\". %2", "Cannot create the file \"%1\". %2"},
    {Message::CannotCreateFolder, "Nie można utworzyć katalogu \"%1\". %2", "Cannot create the folder \"%1\". %2"},
    {Message::ReadFailed, "Błąd odczytu pliku \"%1\". %2", "Cannot read the file \"%1\". %2"},
    {Message::WriteFailed, "Błąd zapisu pliku \"%1\". %2", "Cannot write the file \"%1\". %2"},
    {Message::CannotRemove, "Nie można usunąć pliku \"%1\". %2", "Cannot remove the file \"%1\". %2"},
    {Message::DigestFailed, "Nie można obliczyć sumy kontrolnej %1.", "Cannot compute the %1 checksum."},
    {Message::ChecksumUnreadable, "Nie można odczytać pliku sum kontrolnych \"%1\". %2",
     "Cannot read the checksum file \"%1\". %2"},
    {Message::ChecksumNotRegular, "Plik sum kontrolnych \"%1\" nie jest zwykłym plikiem.",
     "The checksum file \"%1\" is not a regular file."},
    {Message::ChecksumTooLarge, "Plik sum kontrolnych \"%1\" jest za duży (ponad %2).",
     "The checksum file \"%1\" is too large (over %2)."},
    {Message::ChecksumNoEntry, "Plik sum kontrolnych \"%1\" nie zawiera sumy pliku \"%2\".",
     "The checksum file \"%1\" has no checksum for the file \"%2\"."},
    {Message::ChecksumMalformed, "Plik sum kontrolnych \"%1\" zawiera w wierszu %2 błędną sumę %3 pliku \"%4\".",
     "Line %2 of the checksum file \"%1\" has an invalid %3 checksum for the file \"%4\"."},
    {Message::ChecksumMatch, "Suma kontrolna %1 zgodna.", "The %1 checksum matches."},
    {Message::ChecksumsMatch, "Sumy kontrolne %1 zgodne.", "The %1 checksums match."},
    {Message::ChecksumMismatch, "Suma kontrolna %1 pliku \"%2\" nie zgadza się z plikiem \"%3\".",
     "The %1 checksum of the file \"%2\" does not match the one in \"%3\"."},
    {Message::Unchecked, "Nie sprawdzono sumy kontrolnej. %1", "The checksum was not checked. %1"},
    {Message::NotTheWholeSeries, "Lista nie jest całą serią pliku \"%1\", którą sprawdza plik sum kontrolnych \"%2\".",
     "The list is not the whole series of \"%1\" that the checksum file \"%2\" checks."},
    {Message::NotInChecksumFile, "Plik sum kontrolnych \"%1\" nie wymienia pliku \"%2\".",
     "The checksum file \"%1\" does not list the file \"%2\"."},
    {Message::NotOnTheList, "Na liście brakuje pliku \"%2\", który wymienia plik sum kontrolnych \"%1\".",
     "The list is missing the file \"%2\", which the checksum file \"%1\" lists."},
    {Message::OrderDiffers, "Plik \"%2\" stoi na liście w innym miejscu niż w pliku sum kontrolnych \"%1\".",
     "The file \"%2\" is in a different place on the list than in the checksum file \"%1\"."},
    {Message::ListedTwice, "Plik \"%1\" występuje na liście więcej niż raz.",
     "The file \"%1\" is listed more than once."},
    {Message::NoChecksumFile, "Obok \"%1\" nie ma pliku sum kontrolnych \"%2\" (ani .sha1, .md5, .sfv).",
     "There is no checksum file \"%2\" (or .sha1, .md5, .sfv) beside \"%1\"."},
    {Message::ChecksumRequired, "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. %1",
     "The join cannot be checked, so the files were not joined. %1"},
    {Message::KeepMismatched, "%1 Zachować połączony plik mimo to?", "%1 Keep the joined file anyway?"},
    {Message::CheckingChecksum, "sprawdzanie sumy kontrolnej", "checking the checksum"},
    {Message::PartsDamaged,
     "Części niezgodne z ich sumami kontrolnymi w pliku \"%2\": %1. Połączenie nie zostało wykonane.",
     "Parts that do not match their checksums in \"%2\": %1. The join was not made."},
    {Message::VerifyAllGood, "Wszystkie części są zgodne: serię można połączyć.",
     "Every part is good: the series can be joined as it is."},
    {Message::VerifyCannotJoin, "Serii nie można połączyć w obecnym stanie: uszkodzone lub brakujące części: %1 z %2.",
     "The series cannot be joined as it is: %1 of %2 parts are damaged or missing."},
    {Message::VerifyUnchecked, "Nie wszystkie części można sprawdzić: %1 z %2 nie ma sumy kontrolnej.",
     "Not every part can be checked: %1 of %2 parts have no checksum."},
    {Message::VerifySeriesMismatch,
     "Połączone części nie zgadzają się z sumą kontrolną %1 w pliku \"%2\", który nie ma sum pojedynczych części: "
     "nie wiadomo, która część jest uszkodzona.",
     "The parts joined do not match the %1 checksum in \"%2\", which holds no checksums of single parts: which "
     "part is damaged is not known."},
    {Message::CompanionInput,
     "Plik \"%1\" nie jest częścią, lecz plikiem sum kontrolnych albo plikiem naprawczym serii \"%2\". Usuń go z "
     "listy plików do połączenia.",
     "The file \"%1\" is not a part but a checksum or recovery file of the series \"%2\". Remove it from the list "
     "of files to join."},
    {Message::PartTooLargeForFolder,
     "Część o rozmiarze %1 (%2) nie zmieści się w katalogu \"%3\": system plików %4 przyjmuje pliki do %5 (%6).",
     "A part of %1 (%2) does not fit in the folder \"%3\": the %4 file system holds files of up to %5 (%6)."},
    {Message::FileTooLargeForFolder,
     "Plik o rozmiarze %1 (%2) nie zmieści się w katalogu \"%3\": system plików %4 przyjmuje pliki do %5 (%6).",
     "A file of %1 (%2) does not fit in the folder \"%3\": the %4 file system holds files of up to %5 (%6)."},
    {Message::SplitIntoFittingParts, "%1 Podzielić plik na części po %2?", "%1 Split the file into parts of %2?"},
    {Message::RateAndTimeLeft, "%1/s  ·  zostało %2", "%1/s  ·  %2 left"},
    {Message::ProgramPathNotUtf8,
     "Ścieżki programu \"%1\" nie można zapisać w pozycji pulpitu: nie jest poprawnym tekstem UTF-8",
     "The program's path \"%1\" cannot be written into a desktop entry: it is not valid UTF-8 text"},
    {Message::PlanSourceSize, "Rozmiar : %1", "Size: %1"},
    {Message::PlanPartCount, "Ilość plików : %1", "Number of parts: %1"},
    {Message::PlanPartSize, "Rozmiar części : %1", "Part size: %1"},
    {Message::PlanLastPart, "Ostatnia część : %1", "Last part: %1"},
    {Message::PlanFolderLimit, "Największy plik w katalogu : %1 (system plików %2)",
     "Largest file in the folder: %1 (%2 file system)"},
    {Message::CliFitWithoutLimit,
     "Rozmiar \"fit\" nie ma znaczenia dla katalogu \"%1\": jego system plików nie ogranicza rozmiaru plików.",
     "The size \"fit\" has no meaning for the folder \"%1\": its file system does not limit the size of files."},
    {Message::CliSizeThatFits, "Zmieszczą się części po najwyżej %1 B: -s %1 albo -s fit.",
     "Parts of at most %1 B fit: -s %1 or -s fit."},
    {Message::StreamEmpty, "Standardowe wejście nie dało żadnych danych: nic nie zostało zapisane.",
     "Standard input gave no data: nothing was written."},
    {Message::StreamTooLong,
     "Dane ze standardowego wejścia nie mieszczą się w 999 częściach po %1: nic nie zostało zapisane.",
     "The data from standard input does not fit in 999 parts of %1: nothing was written."},
    {Message::StreamProgress, "wczytano %1  ·  %2/s", "%1 read  ·  %2/s"},
    {Message::CliHelp,
     "Użycie: fragmetto-cli split PLIK (-n ILOŚĆ | -s ROZMIAR) [-d KATALOG] [OPCJE]\n"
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
     "143 przerwano (SIGTERM), 129 przerwano (SIGHUP).\n",
     "Usage: fragmetto-cli split FILE (-n COUNT | -s SIZE) [-d FOLDER] [OPTIONS]\n"
     "       fragmetto-cli split - -s SIZE --name NAME [-d FOLDER] [OPTIONS]\n"
     "       fragmetto-cli join FILE.001 [-o OUTPUT] [OPTIONS]\n"
     "       fragmetto-cli join FILE... -o OUTPUT [OPTIONS]\n"
     "       fragmetto-cli plan FILE (-n COUNT | -s SIZE) [-d FOLDER] [--json]\n"
     "       fragmetto-cli verify FILE.001 | FILE... [-q]\n"
     "       fragmetto-cli repair FILE.001 [-q | -v]\n"
     "       fragmetto-cli --help | --version\n"
     "\n"
     "Splits a file into numbered parts (film.avi.001, film.avi.002, ...) and joins files back,\n"
     "as the Fragmetto window does.\n"
     "\n"
     "Commands:\n"
     "  split  splits FILE into COUNT parts of equal size or into parts of SIZE (the last one\n"
     "         takes the rest); FILE \"-\" is standard input, read to its end: the parts\n"
     "         NAME.001, NAME.002, ... are made in FOLDER (the current folder by default)\n"
     "  join   joins the files in the order given; a first part (.001) alone stands for its\n"
     "         whole series (.002, .003, ...), and the output is its name without \".001\"; a\n"
     "         series that lacks a part while later ones exist is not joined; OUTPUT \"-\" or\n"
     "         /dev/stdout is standard output\n"
     "  plan   shows the plan of a split (the file's size, the number of parts, the size of\n"
     "         a part and of the last part, in bytes) and writes nothing\n"
     "  verify checks every part of a series (a first part alone stands for the whole series,\n"
     "         also the parts its checksum file names) or every file given against its checksum\n"
     "         beside it (NAME.sha256, .sha1, .md5, .sfv) and prints \"part: OK\", \"DAMAGED\",\n"
     "         \"MISSING\" or \"NOT CHECKED\" (nothing to check it against), then whether the\n"
     "         series can be joined; writes nothing; exits with 0 only when every part is good\n"
     "  repair rebuilds the damaged and missing parts of a series from its recovery files\n"
     "         (NAME.par2, NAME.vol*.par2, also those made by par2 create); with too little\n"
     "         recovery data nothing is written, and the message says how many blocks are\n"
     "         missing and how many are available\n"
     "\n"
     "Options:\n"
     "  -n, --count=COUNT       the number of parts, 1 to 999 and at most the file's size in bytes\n"
     "  -s, --size=SIZE         the largest size of a part: a number (a fraction after a point or\n"
     "                          a comma) with a unit K, M, G, T, KiB, MiB, GiB, TiB (powers of\n"
     "                          1024) or kB, KB, MB, GB, TB (powers of 1000); no unit or B: bytes;\n"
     "                          e.g. 700M = 734003200 B, 4.7GB = 4700000000 B; or a medium:\n"
     "                          fat32 (4294967295 B), cd (700M), dvd (4.7GB), dvd-dl (8.5GB),\n"
     "                          bd (25GB), fit (the largest file the file system of the parts'\n"
     "                          folder holds); a size that would give more than 999 parts is a\n"
     "                          usage error\n"
     "  -d, --folder=FOLDER     the folder of the parts (split, plan; by default the file's own)\n"
     "      --name=NAME         the name of the parts of standard input (split -)\n"
     "      --checksum          also writes NAME.sha256 beside the parts (NAME: the name of the\n"
     "                          file being split), so that \"sha256sum -c NAME.sha256\" checks the\n"
     "                          joined file (split); it also holds a line for each part:\n"
     "                          \"sha256sum -c --ignore-missing NAME.sha256\" checks the parts\n"
     "      --recovery=AMOUNT   also writes PAR 2.0 recovery files (NAME.par2,\n"
     "                          NAME.volAAA+BBB.par2) that rebuild damaged or missing parts\n"
     "                          adding up to AMOUNT: a percentage of the file (10%) or a size\n"
     "                          (50M) (split)\n"
     "  -o, --output=OUTPUT     the output file of a join (join; required with several files)\n"
     "      --no-verify         joins without checking a checksum (join)\n"
     "      --require-checksum  a join that cannot be checked is an error (join)\n"
     "      --json              the plan as JSON, for scripts (plan)\n"
     "  -q, --quiet             no progress and no message on completion\n"
     "  -v, --verbose           lists every file created, replaced and removed, and the message\n"
     "                          on completion\n"
     "  -h, --help              shows this text\n"
     "  -V, --version           shows the program's version\n"
     "\n"
     "A join is checked when the checksum file of its series lies beside the first part\n"
     "(NAME.sha256, .sha1, .md5 or .sfv): a joined file that does not match is not written;\n"
     "when the join goes to standard output, a mismatch is an error once the data is written.\n"
     "A part with a line of its own in that file is checked before anything is written, and\n"
     "a damaged part is named; a checksum or recovery file (.par2) of the series given as\n"
     "a file to join is refused. When the recovery files of the series lie beside it, a join\n"
     "first rebuilds its damaged and missing parts, then joins the whole series; the message\n"
     "on completion names the rebuilt parts.\n"
     "A split or a join that is interrupted (Ctrl-C) leaves nothing new, and the files that\n"
     "existed stay as they were. Progress and the message on completion are shown on a\n"
     "terminal or with -v; notes about removed old parts and an unchecked join, always.\n"
     "\n"
     "Exit status: 0 done, 1 failure, 2 usage error, 130 interrupted (SIGINT),\n"
     "143 interrupted (SIGTERM), 129 interrupted (SIGHUP).\n"},
    {Message::CliTryHelp, "Więcej informacji: 'fragmetto-cli --help'.",
     "Try 'fragmetto-cli --help' for more information."},
    {Message::CliNoCommand, "Brak polecenia (split, join albo plan).", "No command (split, join or plan)."},
    {Message::CliUnknownCommand, "Nieznane polecenie \"%1\" (split, join albo plan).",
     "Unknown command \"%1\" (split, join or plan)."},
    {Message::CliUnknownOption, "Nieznana opcja \"%1\".", "Unknown option \"%1\"."},
    {Message::CliAmbiguousOption, "Opcja \"%1\" jest niejednoznaczna: %2.", "The option \"%1\" is ambiguous: %2."},
    {Message::CliOptionNeedsValue, "Opcja \"%1\" wymaga wartości.", "The option \"%1\" needs a value."},
    {Message::CliOptionTakesNoValue, "Opcja \"%1\" nie przyjmuje wartości.", "The option \"%1\" takes no value."},
    {Message::CliOptionNotForCommand, "Opcja \"%1\" nie dotyczy polecenia \"%2\".",
     "The option \"%1\" does not apply to \"%2\"."},
    {Message::CliOptionOnlyForStream, "Opcja \"%1\" dotyczy tylko dzielenia standardowego wejścia (split -).",
     "The option \"%1\" applies only to a split of standard input (split -)."},
    {Message::CliBadCount, "Ilość części \"%1\" nie jest liczbą całkowitą od 1 do 999.",
     "The number of parts \"%1\" is not a whole number from 1 to 999."},
    {Message::CliSizeNotASize,
     "Rozmiar części \"%1\" nie jest liczbą z jednostką K, M, G, T, KiB, MiB, GiB, TiB, kB, KB, MB, GB, TB albo B "
     "(lub bez jednostki).",
     "The part size \"%1\" is not a number with a unit K, M, G, T, KiB, MiB, GiB, TiB, kB, KB, MB, GB, TB or B (or "
     "none)."},
    {Message::CliSizeNotPositive, "Rozmiar części \"%1\" musi być większy od zera.",
     "The part size \"%1\" must be greater than zero."},
    {Message::CliSizeBelowOneByte, "Rozmiar części \"%1\" jest mniejszy niż 1 B.",
     "The part size \"%1\" is less than 1 B."},
    {Message::CliSizeTooLarge, "Rozmiar części \"%1\" jest za duży.", "The part size \"%1\" is too large."},
    {Message::CliEmptyFolder, "Katalog wyjściowy (-d) nie może być pusty.", "The output folder (-d) cannot be empty."},
    {Message::CliEmptyOutput, "Plik wyjściowy (-o) nie może być pusty.", "The output file (-o) cannot be empty."},
    {Message::CliBadName, "Nazwa części \"%1\" (--name) musi być nazwą pliku, bez \"/\".",
     "The name of the parts \"%1\" (--name) must be a file name, without \"/\"."},
    {Message::CliNoFileToSplit, "Brak pliku do podzielenia.", "No file to split."},
    {Message::CliOneFileToSplit, "Podaj jeden plik do podzielenia.", "Give one file to split."},
    {Message::CliCountOrSize, "Podaj ilość części (-n) albo ich rozmiar (-s).",
     "Give the number of parts (-n) or their size (-s)."},
    {Message::CliCountAndSize, "Podaj ilość części (-n) albo ich rozmiar (-s), nie oba.",
     "Give the number of parts (-n) or their size (-s), not both."},
    {Message::CliNoFilesToJoin, "Brak plików do połączenia.", "No files to join."},
    {Message::CliJoinNeedsOutput, "Przy kilku plikach do połączenia podaj plik wyjściowy (-o).",
     "Give the output file (-o) when joining several files."},
    {Message::CliStreamNeedsName, "Przy dzieleniu standardowego wejścia (-) podaj nazwę części (--name).",
     "Give the name of the parts (--name) when splitting standard input (-)."},
    {Message::CliStreamNeedsSize,
     "Standardowe wejście (-) dzieli się według rozmiaru części (-s): jego rozmiar nie jest znany z góry.",
     "Standard input (-) is split by the size of the parts (-s): its size is not known beforehand."},
    {Message::CliPlanNeedsFile, "Plan wymaga pliku: rozmiar standardowego wejścia (-) nie jest znany z góry.",
     "A plan needs a file: the size of standard input (-) is not known beforehand."},
    {Message::CliVerifyConflict, "Opcje \"--no-verify\" i \"--require-checksum\" wykluczają się.",
     "The options \"--no-verify\" and \"--require-checksum\" exclude each other."},
    {Message::CliNoFilesToVerify, "Brak plików do sprawdzenia.", "No files to check."},
    {Message::CliTooManyParts,
     "Rozmiar części \"%1\" (%2 B) dałby %3 części, a może ich być najwyżej 999: najmniejszy rozmiar na 999 części "
     "to %4 B (-s %4).",
     "The part size \"%1\" (%2 B) would give %3 parts, but 999 is the most: the smallest size for 999 parts is %4 B "
     "(-s %4)."},
    {Message::CliCountAboveSize,
     "Ilość części %1 jest większa niż rozmiar pliku \"%2\" (%3 B): każda część musi mieć co najmniej 1 B.",
     "The number of parts %1 is larger than the size of the file \"%2\" (%3 B): every part must hold at least 1 B."},
    {Message::CliMade, "Utworzono \"%1\".", "Created \"%1\"."},
    {Message::CliReplaced, "Zastąpiono \"%1\".", "Replaced \"%1\"."},
    {Message::Par2PartOk, "Część \"%1\": OK", "Part \"%1\": OK"},
    {Message::Par2PartDamaged, "Część \"%1\": DAMAGED (uszkodzone bloki: %2 z %3)",
     "Part \"%1\": DAMAGED (%2 of %3 blocks damaged)"},
    {Message::Par2PartMissing, "Część \"%1\": MISSING", "Part \"%1\": MISSING"},
    {Message::Par2JoinableAsItIs, "Serię można połączyć bez zmian.", "The series can be joined as it is."},
    {Message::Par2Repairable, "Serię można naprawić (brakujące bloki: %1, dostępne bloki naprawcze: %2).",
     "The series can be repaired: %1 blocks missing, %2 available."},
    {Message::Par2NotRepairable, "Serii nie można naprawić (brakujące bloki: %1, dostępne bloki naprawcze: %2).",
     "The series cannot be repaired: %1 blocks missing, %2 available."},
    {Message::Par2CannotRepair,
     "Nie można naprawić serii \"%1\" (brakujące bloki: %2, dostępne bloki naprawcze: %3). Nic nie zostało "
     "zapisane.",
     "Cannot repair the series \"%1\": %2 blocks missing, %3 available. Nothing was written."},
    {Message::Par2NoRecoveryFiles, "Obok części \"%1\" nie ma plików naprawczych jej serii.",
     "No recovery files of the series lie beside the part \"%1\"."},
    {Message::Par2RebuiltMismatch,
     "Odbudowana część \"%1\" nie zgadza się z sumą MD5 z plików naprawczych. Nic nie zostało zapisane.",
     "The rebuilt part \"%1\" does not match its MD5 in the recovery files. Nothing was written."},
    {Message::Par2Rebuilt, "Odbudowano części: %1.", "Rebuilt parts: %1."},
    {Message::Par2CheckingParts, "sprawdzanie części", "checking the parts"},
    {Message::Par2RebuildingParts, "odbudowywanie części", "rebuilding the parts"},
    {Message::RemovedOldRecovery, "Usunięto stary plik naprawczy \"%1\".", "Removed the old recovery file \"%1\"."},
    {Message::CliBadRecovery,
     "Nieprawidłowa ilość danych naprawczych: \"%1\" (podaj procent, np. 10%, albo rozmiar, np. 50M).",
     "Invalid amount of recovery data: \"%1\" (give a percentage such as 10% or a size such as 50M)."},
    {Message::CliRecoveryNeedsFile,
     "Opcja --recovery wymaga pliku: standardowego wejścia nie można przeczytać drugi raz.",
     "--recovery needs a file: standard input cannot be read a second time."},
    {Message::CliRepairNeedsFirstPart, "Polecenie repair przyjmuje jedną pierwszą część serii (.001).",
     "repair takes one first part of a series (.001)."},
    {Message::CliFreeSpaceForSplit,
     "W katalogu \"%1\" jest %2 wolnego dla użytkownika miejsca, a do podzielenia pliku potrzeba %3: zwolnij "
     "miejsce albo wybierz inny katalog (-d).",
     "The folder \"%1\" has %2 of free space available to the user, and splitting the file needs %3: free some space "
     "or choose another folder (-d)."},
    {Message::CliFreeSpaceForJoin,
     "W katalogu \"%1\" jest %2 wolnego dla użytkownika miejsca, a połączony plik potrzebuje %3: zwolnij miejsce "
     "albo wybierz inny plik wyjściowy (-o).",
     "The folder \"%1\" has %2 of free space available to the user, and the joined file needs %3: free some space "
     "or choose another output file (-o)."},
    {Message::CliEmptySource, "Plik \"%1\" jest pusty: nie ma czego dzielić.",
     "The file \"%1\" is empty: there is nothing to split."},
    {Message::CliFolderMissing, "Katalog \"%1\" nie istnieje: utwórz go albo wybierz inny.",
     "The folder \"%1\" does not exist: create it or choose another one."},
    {Message::CliHelpSplitSpelling, "  -b ROZMIAR              to samo co -s, jak w poleceniu split (split -b 100M)\n",
     "  -b SIZE                 the same as -s, as split spells it (split -b 100M)\n"},
    {Message::UndoFailed, "%1\nNie udało się cofnąć zmian: pliki są teraz częściowo nowe, a częściowo stare.",
     "%1\nThe changes could not be undone: the files are now partly new and partly old."},
    {Message::MixedNewFiles, "Nowe są: %1.", "New: %1."},
    {Message::MixedKeptFiles, "Stare pliki zachowano pod ukrytymi nazwami: %1.",
     "The old files are kept under hidden names: %1."},
    {Message::KeptAs, "\"%1\" jako \"%2\"", "\"%1\" as \"%2\""},
    {Message::EarlierRunMixed,
     "Wcześniejsze uruchomienie programu Fragmetto zostawiło pliki częściowo nowe, a częściowo stare, i nie można "
     "tego teraz naprawić. %1",
     "An earlier Fragmetto run left the files partly new and partly old, and that cannot be put right now. %1"},
    {Message::CommitFinished, "Dokończono przerwane wcześniej zapisywanie plików: %1.",
     "Finished the earlier interrupted writing of the files: %1."},
    {Message::CommitUndone, "Cofnięto przerwane wcześniej zapisywanie plików: %1.",
     "Undid the earlier interrupted writing of the files: %1."},
    {Message::RemovedTemporary, "Usunięto plik tymczasowy przerwanego uruchomienia \"%1\".",
     "Removed the temporary file \"%1\" of an interrupted run."},
    {Message::LocksMoved,
     "Działano bez blokad: katalog blokad \"%1\" został w tym czasie usunięty lub zastąpiony. Inne okno lub polecenie "
     "programu Fragmetto mogło w tym czasie używać tych samych plików.",
     "Ran without locks: the lock folder \"%1\" was removed or replaced meanwhile. Another Fragmetto window or "
     "command may have used the same files meanwhile."},
}};

std::atomic<Language> language{Language::Polish};

// Where the system's reasons come from once a language was asked for: the C library's own
// texts, which are English, or its translation for a Polish locale. Neither: the reasons are
// left to the user's own locale.
std::atomic<bool> reasonsInEnglish{false};
std::atomic<locale_t> reasonsLocale{static_cast<locale_t>(nullptr)};

// "pl", "pl_PL", "pl_PL.UTF-8", "pl_PL@euro": the language part, before "_", "." or "@".
std::string_view LanguageCode(std::string_view name)
{
    return name.substr(0, name.find_first_of("_.@"));
}

std::optional<Language> LanguageNamed(std::string_view name)
{
    const std::string_view code = LanguageCode(name);
    if (code == "pl") return Language::Polish;
    if (code == "en") return Language::English;
    return std::nullopt;
}

// A Polish locale of the C library for its messages, where one is installed.
locale_t PolishMessagesLocale()
{
    for (const char* name : {"pl_PL.UTF-8", "pl_PL.utf8", "pl_PL"})
        if (const locale_t found = ::newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(nullptr))) return found;
    return static_cast<locale_t>(nullptr);
}

// The system's reasons are errno values in both categories on Linux.
bool IsErrnoValue(const std::error_code& code)
{
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

}  // namespace

Language CurrentLanguage() noexcept
{
    return language.load(std::memory_order_relaxed);
}

void SetLanguage(Language chosen) noexcept
{
    language.store(chosen, std::memory_order_relaxed);
}

std::string_view CatalogText(Message message, Language inLanguage) noexcept
{
    const auto index = static_cast<std::size_t>(message);
    if (index >= kCatalogue.size()) return {};
    const Entry& entry = kCatalogue[index];
    return inLanguage == Language::English ? entry.english : entry.polish;
}

std::string Text(Message message, std::initializer_list<std::string_view> arguments)
{
    const std::string_view pattern = CatalogText(message, CurrentLanguage());
    std::string text;
    text.reserve(pattern.size() + 64);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto number = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (number < arguments.size()) {
                text += *(arguments.begin() + number);
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

std::optional<Language> LanguageAskedFor(const std::function<const char*(const char*)>& get)
{
    const auto value = [&get](const char* name) -> std::string_view {
        const char* text = get(name);
        return text != nullptr ? std::string_view(text) : std::string_view();
    };
    std::string_view messages;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = value(name);
        if (!messages.empty()) break;
    }
    const bool plain = messages.empty() || messages == "C" || messages == "POSIX" || LanguageCode(messages) == "C";
    if (!plain) {
        std::string_view list = value("LANGUAGE");
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            if (const std::optional<Language> found = LanguageNamed(list.substr(0, colon))) return found;
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    }
    return LanguageNamed(messages);
}

void UseLanguageOfEnvironment()
{
    const std::optional<Language> asked = LanguageAskedFor([](const char* name) { return std::getenv(name); });
    SetLanguage(asked.value_or(Language::Polish));
    reasonsInEnglish.store(asked == Language::English);
    if (asked == Language::Polish) {
        static const locale_t polish = PolishMessagesLocale();  // made once, kept to the end
        reasonsLocale.store(polish);
    } else {
        reasonsLocale.store(static_cast<locale_t>(nullptr));
    }
}

std::string SystemReason(const std::error_code& code)
{
    if (!IsErrnoValue(code)) return code.message();
    // English is the C library's own text. An English locale would not do: its translation
    // follows LANGUAGE, whose list may name another language after English ("en:pl").
    if (reasonsInEnglish.load()) {
        if (const char* text = ::strerrordesc_np(code.value())) return text;
        return "Unknown error " + std::to_string(code.value());
    }
    if (const locale_t locale = reasonsLocale.load(); locale != static_cast<locale_t>(nullptr))
        return ::strerror_l(code.value(), locale);
    return code.message();
}

std::string WithFullStop(std::string text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace fragmetto
