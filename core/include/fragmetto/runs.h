// The copy loops of a split and of a join. They own no window: after every block they report
// the bytes to the progress display and let the window process its messages through `RunObserver`.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/file.h"

namespace fragmetto {

// A split copies in blocks of this size, a join in blocks of the smaller one. The sizes are part
// of the program's behaviour (the bar moves and the window is served after every block); the
// file layer below may read and write in larger pieces.
inline constexpr std::size_t kSplitBlockSize = 16384;
inline constexpr std::size_t kJoinBlockSize = 4096;

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // After every block, with the bytes its read returned (0 included).
    virtual void AdvanceProgress(std::int32_t bytes) = 0;
    // One step of the bar after each joined file.
    virtual void StepIt() = 0;
    // Lets the window process its pending messages.
    virtual void Pump() = 0;
};

// A run refused because an output would overwrite one of its inputs. Nothing has been written.
class SameFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes parts 1 to `count` of `source` (already open, read from its start) into `folder`, named
// after `sourcePath`: parts 1 to count - 1 get `partSize` bytes each (fewer once the source is
// exhausted), the last part everything that is left. Existing parts are replaced. Before any part
// is created, a part name that is the source itself (also through a link) is refused.
void WriteParts(InputFile& source, const std::string& folder, const std::string& sourcePath, int count,
                ByteCount partSize, RunObserver& observer);

// The first input that is the same file as `outputPath` (also through another path, a symbolic
// link or a hard link); none when the output does not exist or is none of them.
std::optional<std::string> InputSameAsOutput(const std::string& outputPath, const std::vector<std::string>& inputs);

// Appends every input, in order, to `output`. An input listed twice is copied twice.
void JoinFiles(const std::vector<std::string>& inputs, OutputFile& output, RunObserver& observer);

}  // namespace fragmetto
