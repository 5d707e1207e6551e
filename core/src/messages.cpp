#include "fragmetto/messages.h"

#include <array>
#include <atomic>
#include <cstring>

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
    {Message::RemovedOldParts, "Usunięto stare części od \"%1\" do \"%2\".", "Removed the old parts from \"%1\" to \"%2\"."},
    {Message::FreeSpaceForSplit,
     "Na wybranym dysku jest %1 wolnego dla użytkownika miejsca.\nDo podzielenia plików potrzebne jest %2",
     "The chosen disk has %1 of space free for the user.\nSplitting the file needs %2"},
    {Message::FreeSpaceForJoin,
     "Na wybranym dysku jest %1 wolnego dla użytkownika miejsca.\nDla połączonych plików potrzebne jest %2",
     "The chosen disk has %1 of space free for the user.\nThe joined file needs %2"},
    {Message::EmptySource, "Błąd otwarcia pliku\nPlik jest pusty", "Cannot open the file\nThe file is empty"},
    {Message::FolderToSplit, "Nie można dodawać katalogów do podzielenia (-:", "Folders cannot be split (-:"},
    {Message::MissingPart, "Brakuje części \"%1\". Lista kończy się na poprzedniej części.",
     "The part \"%1\" is missing. The list ends with the part before it."},
    {Message::OutputIsInput,
     "Plik wyjściowy \"%1\" jest jednym z plików do połączenia (\"%2\").\nWybierz inną nazwę pliku wyjściowego.",
     "The output file \"%1\" is one of the files to join (\"%2\").\nChoose another name for the output file."},
    {Message::PartIsSource, "Część \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.",
     "The part \"%1\" is the very file being split, \"%2\". Nothing was written."},
    {Message::ChecksumFileIsSource,
     "Plik sum kontrolnych \"%1\" jest tym samym plikiem co dzielony plik \"%2\". Nic nie zostało zapisane.",
     "The checksum file \"%1\" is the very file being split, \"%2\". Nothing was written."},
    {Message::NotARegularFile, "Plik \"%1\" nie jest zwykłym plikiem.", "\"%1\" is not a regular file."},
    {Message::FileInUse, "Plik \"%1\" jest właśnie używany przez inne okno lub polecenie programu Fragmetto.",
     "The file \"%1\" is being used by another window or command of Fragmetto."},
    {Message::DescriptorPath,
     "Ścieżka \"%1\" prowadzi do deskryptora pliku procesu (jak /dev/stdin lub /dev/stdout), a nie do pliku w katalogu. "
     "Nic nie zostało zapisane.",
     "The path \"%1\" leads to a file descriptor of a process (as /dev/stdin or /dev/stdout do), not to a file in a folder. "
     "Nothing was written."},
    {Message::LocksOff,
     "Działano bez blokad: nie można użyć katalogu blokad \"%1\" (%2). Inne okno lub polecenie programu Fragmetto mogło "
     "w tym czasie używać tych samych plików.",
     "The run went without locks: the lock folder \"%1\" cannot be used (%2). Another window or command of Fragmetto could "
     "have used the same files meanwhile."},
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
     "The checksum file \"%1\" holds no sum of the file \"%2\"."},
    {Message::ChecksumMalformed, "Plik sum kontrolnych \"%1\" zawiera w wierszu %2 błędną sumę %3 pliku \"%4\".",
     "Line %2 of the checksum file \"%1\" holds an invalid %3 sum of the file \"%4\"."},
    {Message::ChecksumMatch, "Suma kontrolna %1 zgodna.", "The %1 checksum matches."},
    {Message::ChecksumsMatch, "Sumy kontrolne %1 zgodne.", "The %1 checksums match."},
    {Message::ChecksumMismatch, "Suma kontrolna %1 pliku \"%2\" nie zgadza się z plikiem \"%3\".",
     "The %1 checksum of the file \"%2\" does not match the file \"%3\"."},
    {Message::Unchecked, "Nie sprawdzono sumy kontrolnej. %1", "The checksum was not checked. %1"},
    {Message::NotTheWholeSeries, "Lista nie jest całą serią pliku \"%1\", którą sprawdza plik sum kontrolnych \"%2\".",
     "The list is not the whole series of \"%1\" that the checksum file \"%2\" checks."},
    {Message::NotInChecksumFile, "Plik sum kontrolnych \"%1\" nie wymienia pliku \"%2\".",
     "The checksum file \"%1\" does not list the file \"%2\"."},
    {Message::NotOnTheList, "Na liście brakuje pliku \"%2\", który wymienia plik sum kontrolnych \"%1\".",
     "The list lacks the file \"%2\" that the checksum file \"%1\" lists."},
    {Message::OrderDiffers, "Plik \"%2\" stoi na liście w innym miejscu niż w pliku sum kontrolnych \"%1\".",
     "The file \"%2\" stands in another place on the list than in the checksum file \"%1\"."},
    {Message::ListedTwice, "Plik \"%1\" występuje na liście więcej niż raz.", "The file \"%1\" is listed more than once."},
    {Message::NoChecksumFile, "Obok pliku \"%1\" nie ma pliku sum kontrolnych tej serii.",
     "There is no checksum file of this series beside \"%1\"."},
    {Message::ChecksumRequired, "Połączenie nie może zostać sprawdzone, więc nie zostało wykonane. %1",
     "The join cannot be checked, so it was not made. %1"},
    {Message::KeepMismatched, "%1 Zachować połączony plik mimo to?", "%1 Keep the joined file anyway?"},
    {Message::CheckingChecksum, "sprawdzanie sumy kontrolnej", "checking the checksum"},
    {Message::PartTooLargeForFolder,
     "Część o rozmiarze %1 (%2) nie zmieści się w katalogu \"%3\": system plików %4 przyjmuje pliki do %5 (%6).",
     "A part of %1 (%2) does not fit in the folder \"%3\": the %4 file system holds files of up to %5 (%6)."},
    {Message::FileTooLargeForFolder,
     "Plik o rozmiarze %1 (%2) nie zmieści się w katalogu \"%3\": system plików %4 przyjmuje pliki do %5 (%6).",
     "A file of %1 (%2) does not fit in the folder \"%3\": the %4 file system holds files of up to %5 (%6)."},
    {Message::RateAndTimeLeft, "%1/s  ·  zostało %2", "%1/s  ·  %2 left"},
    {Message::ProgramPathNotUtf8,
     "Ścieżki programu \"%1\" nie można zapisać w pozycji pulpitu: nie jest poprawnym tekstem UTF-8",
     "The program's path \"%1\" cannot be written into a desktop entry: it is not valid UTF-8 text"},
    {Message::PlanFallsBackTo999, "Rozmiar części \"%1\" dałby ponad 999 części: plan na 999 części po %2.",
     "The part size \"%1\" would give more than 999 parts: planned 999 parts of %2."},
    {Message::PlanSourceSize, "Rozmiar : %1", "Size : %1"},
    {Message::PlanPartCount, "Ilość plików : %1", "Number of files : %1"},
    {Message::PlanPartSize, "Rozmiar części : %1", "Part size : %1"},
    {Message::PlanLastPart, "Ostatnia część : %1", "Last part : %1"},
}};

std::atomic<Language> language{Language::Polish};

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

std::string SystemReason(const std::error_code& code)
{
    return code.message();
}

std::string WithFullStop(std::string text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace fragmetto
