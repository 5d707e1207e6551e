// The files that travel with a series without being parts of it: its checksum files and its
// recovery files. A folder dropped on the joining tab leaves them out of the list, and a join
// refuses one as an input, since joining it would add its bytes to the joined file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fragmetto {

// A file of a list that goes with a series of the same list.
struct Companion {
    std::size_t index;   // its place in the list
    std::string series;  // the file the series joins into: its first part's path without ".001"
};

// The companions among `paths`. A series of the list is any part name in it (PartNumberOf), its
// joined file NAME being the part's path without its number. A file goes with that series
//   - by its name: NAME.sha256, NAME.sha1, NAME.md5, NAME.sfv, NAME.par2 or NAME.vol*.par2 (the
//     suffix in any letter case);
//   - or by what it holds: a checksum file (.sha256, .sha1, .md5, .sfv, in any letter case) with a
//     line naming NAME or a part of the list, from its own folder.
// A part name is never a companion. The files are read only for the content rule, and only those
// with a checksum file's suffix; one that cannot be read goes with no series by its content.
std::vector<Companion> CompanionsAmong(const std::vector<std::string>& paths);

// `paths` without their companions, in their order: what a dropped folder adds to the list.
std::vector<std::string> WithoutCompanions(const std::vector<std::string>& paths);

// Throws a Refusal naming the first of `inputs` that is a companion of a series among them
// ("Plik ... nie jest częścią, lecz plikiem sum kontrolnych albo plikiem naprawczym serii ...").
void RefuseCompanionInputs(const std::vector<std::string>& inputs);

}  // namespace fragmetto
