// The naming rule of numbered parts, the program's one external file format: a part is named
// by its series base followed by a suffix ".001", ".002", ... ".999", ".1000", ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fragmetto/paths.h"
#include "fragmetto/system.h"

namespace fragmetto {

// ".001" for 1, ".010" for 10, ".100" for 100, ".1000" for 1000: at least three digits.
std::string PartSuffix(int number);

// True when the extension of `path`, lower-cased, is ".001".
bool IsFirstPart(std::string_view path);

// The number of a part name, from its extension as a split writes it (".001" gives 1, ".1000"
// 1000); none for any other name (".1", ".0001", ".000", ".avi").
std::optional<int> PartNumberOf(std::string_view path);

// The name of part `number` of a split: output folder (ending with "/") + the source's file
// name with its own extension + the suffix. "/kopie/" and "/dane/film.avi" give
// "/kopie/film.avi.003" for part 3.
std::string SplitPartName(std::string_view folder, std::string_view sourcePath, int number);

// The parts that follow the first part `firstPart` and exist, in number order: the series base
// (the path without its extension) + ".002", ".003", ... up to the first number whose name does
// not exist or is a folder. There is no upper limit: ".1000" follows ".999".
// `looks`, when given, gets what the look at each of them saw, in the same order.
std::vector<std::string> FollowingParts(std::string_view firstPart, std::vector<FileLook>* looks = nullptr);

// When the series of `firstPart` stops at part `missing` (a name the series search did not find)
// while a part with a higher number exists beside it: the name of part `missing`. None when no
// later part exists. Only names the split writes count: the series base, a point and the number
// with at least three digits; folders do not count.
std::optional<std::string> MissingPartBeforeLater(std::string_view firstPart, int missing);

// The output of a join derived from a list entry: `name` without folder, `path` with it.
// Only an extension that is exactly ".001" is dropped; any other goes back after "_all".
struct JoinName {
    std::string name;
    std::string path;
};
JoinName SuggestJoinName(std::string_view entry);

}  // namespace fragmetto
