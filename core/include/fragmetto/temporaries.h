// The hidden names a run writes its outputs under, beside their final names, and how they are
// told from every other name. ".film.avi.001.fragmetto-k3Zq9a" is the temporary of
// "film.avi.001": a point, the final name, ".fragmetto-" and six random letters or digits.
//
// A final name too long for that form within the folder's longest name keeps only its first
// bytes (cut between two UTF-8 characters) followed by "~" and a hash of the whole name:
// ".<first bytes>~0123456789abcdef.fragmetto-k3Zq9a". A temporary is never cut so far that it
// could belong to another final name: a run that holds a name recognises the temporaries of that
// name, and of no other, by their prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fragmetto {

// The number of random letters or digits that end a temporary name.
inline constexpr std::size_t kTemporaryRandomLength = 6;

// The file name of every temporary of `finalName` (a file name, no folder) without its random
// letters: ".film.avi.001.fragmetto-". `nameMax`: the longest name of the folder, in bytes.
std::string TemporaryPrefix(std::string_view finalName, std::size_t nameMax);

// The path of a temporary of `path` in the same folder, its random letters taken from `unique`.
std::string TemporaryPath(std::string_view path, std::size_t nameMax, unsigned long long unique);

// True when the file name `name` has the form of a temporary of this program, whichever final
// name it belongs to.
bool IsTemporaryName(std::string_view name);

// The path of the journal a run keeps beside its outputs (journal.h) when `path` is its first
// output: ".film.avi.001.fragmetto-journal", cut as a temporary is when the name is long.
std::string JournalPath(std::string_view path, std::size_t nameMax);

// True when the file name `name` has the form of a run's journal.
bool IsJournalName(std::string_view name);

// A number for `TemporaryPath` that differs on every call, in every process.
unsigned long long UniqueNumber();

}  // namespace fragmetto
