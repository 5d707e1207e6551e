// Every message of the program, the window's and the command line's, in one catalogue: each text
// exists once, in Polish (the program's own language, as designed) here, and translated into other
// languages in gettext's catalogues (po/LANGUAGE.po, the Polish texts their message ids; built
// into LANGUAGE/LC_MESSAGES/fragmetto.mo under the locale folder). The window and the command line
// only display what they get from here. Labels, captions and hints that only the window shows are
// the window's own.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace fragmetto {

// Polish, the program's own; English; or another language whose catalogue the user's settings
// chose (CurrentLanguageName names it; only fragmetto-cli finds such catalogues).
enum class Language { Polish, English, Other };

// The language messages are given in; Polish until the program chooses another at start-up.
Language CurrentLanguage() noexcept;
// Its name as its catalogue was found under ("en", "pt_BR"); "pl" for Polish.
std::string CurrentLanguageName();
// Polish, or English from its catalogue (Polish where the catalogue cannot be found).
void SetLanguage(Language chosen);

// Finds the catalogue of a language by its name ("pt_BR", "pt"): the bytes of its .mo file, none
// where there is none.
using CatalogueFinder = std::function<std::optional<std::string>(const std::string& language)>;
// The catalogues in `folder`, laid out as gettext lays them: folder/LANGUAGE/LC_MESSAGES/fragmetto.mo.
CatalogueFinder CataloguesIn(std::string folder);
// The program's own: those installed with it (/usr/share/locale), and in a build with tests first
// those made in the build folder.
CatalogueFinder ProgramCatalogues();
// Where the catalogues are found from now on (ProgramCatalogues() until this is called); the
// language is chosen again by SetLanguage or UseLanguageOfEnvironment.
void UseCatalogues(CatalogueFinder finder);

// The language the user's settings ask for, as gettext reads them: the entries of LANGUAGE (a
// list such as "de:en:pl"), then the locale of messages (the first of LC_ALL, LC_MESSAGES, LANG
// that is set); LANGUAGE counts only where that locale is not C or POSIX. The first of them
// that is Polish ("pl", "pl_PL.UTF-8") or English ("en_GB") decides; none when none is. `get`
// reads a variable (std::getenv in the program).
std::optional<Language> LanguageAskedFor(const std::function<const char*(const char*)>& get);

// At start-up: speaks the language the environment asks for, read as LanguageAskedFor reads it:
// the first entry that is Polish or that has a catalogue (found as gettext finds one: "pt_BR.UTF-8"
// by the names pt_BR.UTF-8, pt_BR, pt) decides; Polish when none does (the C and POSIX locales
// included). The system's reasons in messages then come in that language where the C library has
// it; where the language is Polish because nothing asked for it, they stay as the C library gives
// them for the user's locale.
void UseLanguageOfEnvironment();

enum class Message {
    // The end of a run.
    SplitDone,        // Zakończono dzielenie plików
    JoinDone,         // Zakończono łączenie plików
    SplitStopped,     // Przerwano dzielenie plików
    JoinStopped,      // Przerwano łączenie plików
    AskStopSplit,     // Przerwać dzielenie plików?
    AskStopJoin,      // Przerwać łączenie plików?
    RemovedOldPart,   // %1: the part removed
    RemovedOldParts,  // %1, %2: the first and the last part removed
    // Checks before a run.
    FreeSpaceForSplit,  // %1: free, %2: needed (size texts)
    FreeSpaceForJoin,   // %1: free, %2: needed
    EmptySource,
    FolderToSplit,
    MissingPart,           // %1: the part that is missing
    OutputIsInput,         // %1: the output, %2: the input it is
    PartIsSource,          // %1: the part, %2: the source
    ChecksumFileIsSource,  // %1: the checksum file, %2: the source
    NotARegularFile,       // %1: the file
    FileInUse,             // %1: the file
    DescriptorPath,        // %1: a path through a process's descriptors (/dev/stdout)
    LocksOff,              // %1: the lock folder or file, %2: the system's reason
    // Files the system refused: %1 the file, %2 the system's reason.
    CannotOpen,
    CannotCreate,
    CannotCreateFolder,
    ReadFailed,
    WriteFailed,
    CannotRemove,
    // Checksums.
    DigestFailed,        // %1: the kind (SHA-256...)
    ChecksumUnreadable,  // %1: the checksum file, %2: the system's reason
    ChecksumNotRegular,  // %1: the checksum file
    ChecksumTooLarge,    // %1: the checksum file, %2: the largest size read
    ChecksumNoEntry,     // %1: the checksum file, %2: the file it has no sum of
    ChecksumMalformed,   // %1: the checksum file, %2: the line, %3: the kind, %4: the file
    ChecksumMatch,       // %1: the kind
    ChecksumsMatch,      // %1: the kind (one sum per part)
    ChecksumMismatch,    // %1: the kind, %2: the file that differs, %3: the checksum file
    Unchecked,           // %1: why the join was not checked
    NotTheWholeSeries,   // %1: the first part, %2: the checksum file
    NotInChecksumFile,   // %1: the SFV, %2: the file on the list it does not name
    NotOnTheList,        // %1: the SFV, %2: the file it names that the list lacks
    OrderDiffers,        // %1: the SFV, %2: the first file out of its place
    ListedTwice,         // %1: the file
    NoChecksumFile,      // %1: the first part, %2: the first checksum file looked for
    ChecksumRequired,    // %1: why the join cannot be checked
    KeepMismatched,      // %1: the mismatch
    CheckingChecksum,    // what a run does while it reads back to check
    // Parts checked one by one, and the files that travel with a series.
    PartsDamaged,          // %1: the damaged parts, each in quotes, %2: the checksum file
    VerifyAllGood,         // every part matches
    VerifyCannotJoin,      // %1: the parts damaged or missing, %2: all parts
    VerifyUnchecked,       // %1: the parts nothing can check, %2: all parts
    VerifySeriesMismatch,  // %1: the kind, %2: the checksum file
    CompanionInput,        // %1: the input, %2: the joined file of the series it goes with
    // Files larger than the output folder's file system holds: %1 the size, %2 its bytes, %3 the
    // folder, %4 the file system, %5 the largest file it holds, %6 its bytes.
    PartTooLargeForFolder,
    FileTooLargeForFolder,
    SplitIntoFittingParts,  // %1: the refusal of a part too large, %2: the largest size that fits ("4095 MB")
    // Progress.
    RateAndTimeLeft,  // %1: bytes a second as a size text, %2: the time left
    // The association.
    ProgramPathNotUtf8,  // %1: the program's path
    // The command line.
    PlanSourceSize,      // the plan's lines: %1 a size with its bytes
    PlanPartCount,       // %1: the number of parts
    PlanPartSize,        // %1: a size with its bytes
    PlanLastPart,        // %1: a size with its bytes
    PlanFolderLimit,     // %1: the largest file the folder holds, %2: its file system
    CliFitWithoutLimit,  // %1: the folder
    CliSizeThatFits,     // %1: the largest part size that fits, in bytes
    // Runs on streams.
    StreamEmpty,     // a stream to split that gave no byte
    StreamTooLong,   // %1: the part size (exact bytes)
    StreamProgress,  // %1: the bytes read so far, %2: bytes a second (size texts)
    // The command line: its help, and what makes a command line wrong.
    CliHelp,     // the whole --help text
    CliTryHelp,  // the line after a wrong usage
    CliNoCommand,
    CliUnknownCommand,       // %1: the word given
    CliUnknownOption,        // %1: the option as given
    CliAmbiguousOption,      // %1: the option as given, %2: the options it could be
    CliOptionNeedsValue,     // %1: the option
    CliOptionTakesNoValue,   // %1: the option
    CliOptionNotForCommand,  // %1: the option, %2: the command
    CliOptionOnlyForStream,  // %1: the option
    CliBadCount,             // %1: the count as given
    CliSizeNotASize,         // %1: the size as given
    CliSizeNotPositive,      // %1: the size as given
    CliSizeBelowOneByte,     // %1: the size as given
    CliSizeTooLarge,         // %1: the size as given
    CliEmptyFolder,
    CliEmptyOutput,
    CliBadName,  // %1: the name as given
    CliNoFileToSplit,
    CliOneFileToSplit,
    CliCountOrSize,
    CliCountAndSize,
    CliNoFilesToJoin,
    CliJoinNeedsOutput,
    CliStreamNeedsName,
    CliStreamNeedsSize,
    CliPlanNeedsFile,
    CliVerifyConflict,
    CliNoFilesToVerify,
    CliTooManyParts,    // %1: the size as given, %2: its bytes, %3: the parts it needs, %4: the smallest size (bytes)
    CliCountAboveSize,  // %1: the count, %2: the file, %3: its size in bytes
    // The command line: what its runs say.
    CliMade,      // %1: a file the run made
    CliReplaced,  // %1: a file the run replaced
    // Recovery files (PAR 2.0): the check of a series' parts, one line per part (the words OK,
    // DAMAGED and MISSING stay as they are in every language), its verdict, and the repair.
    Par2PartOk,           // %1: the part
    Par2PartDamaged,      // %1: the part, %2: its damaged blocks, %3: its blocks
    Par2PartMissing,      // %1: the part
    Par2JoinableAsItIs,   // every part is good
    Par2Repairable,       // %1: blocks missing, %2: recovery blocks available
    Par2NotRepairable,    // %1: blocks missing, %2: recovery blocks available
    Par2CannotRepair,     // %1: the first part, %2: blocks missing, %3: recovery blocks available
    Par2NoRecoveryFiles,  // %1: the first part
    Par2RebuiltMismatch,  // %1: the rebuilt part
    Par2Rebuilt,          // %1: the rebuilt parts, quoted, separated by commas
    Par2CheckingParts,    // what a repair does while it checks the parts
    Par2RebuildingParts,  // what a repair does while it rebuilds them
    RemovedOldRecovery,   // %1: a recovery volume of an earlier split, removed
    CliBadRecovery,       // %1: the amount as given
    CliRecoveryNeedsFile,
    CliRepairNeedsFirstPart,
    // The command line: refusals that name the file or folder they are about, on one line.
    CliFreeSpaceForSplit,  // %1: the folder, %2: its free space, %3: what the split needs (size texts)
    CliFreeSpaceForJoin,   // %1: the folder, %2: its free space, %3: what the joined file needs
    CliEmptySource,        // %1: the file to split
    CliFolderMissing,      // %1: the folder the outputs would go to
    CliHelpSplitSpelling,  // the line of --help on -b, put in before the line of -d
    // What a commit that went wrong left, and what the next run did about it.
    UndoFailed,        // %1: the failure that stopped the commit
    MixedNewFiles,     // %1: the files that hold their new bytes
    MixedKeptFiles,    // %1: the old files kept under hidden names (KeptAs, joined)
    KeptAs,            // %1: the file, %2: the hidden name its old bytes are kept under
    EarlierRunMixed,   // %1: why it cannot be put right now
    CommitFinished,    // %1: the files of the interrupted commit
    CommitUndone,      // %1: the files of the interrupted commit
    RemovedTemporary,  // %1: a temporary file left by an interrupted run
    LocksMoved,        // %1: the lock folder
    Count_
};

// The text of `message` in the current language, each placeholder %1 ... %9 replaced by the
// argument of that number. An argument's own text is never read for placeholders.
std::string Text(Message message, std::initializer_list<std::string_view> arguments = {});

// The catalogue's text of `message` in `language` (Other: the current language's), placeholders as
// they stand: Polish where that language's catalogue cannot be found or does not translate it.
std::string_view CatalogText(Message message, Language language);

// The system's reason for `code`: in the language the environment asked for, where the C
// library has it (UseLanguageOfEnvironment): English as the C library's own text, Polish as its
// translation where one is installed (a LANGUAGE list naming another language first can still
// bring that one); else as the C library gives it for the user's locale.
std::string SystemReason(const std::error_code& code);

// `text` as an error is shown: a full stop is added when its last byte is above the full stop's
// code ("... No such file or directory" ends with one), so that every error reads as a sentence;
// an empty text stays empty.
std::string WithFullStop(std::string text);

}  // namespace fragmetto
