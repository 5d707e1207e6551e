// Runs on streams: a split of what a pipe or a terminal gives (standard input), whose size is
// not known until it ends, and a join into a stream (standard output), which is written as it
// goes. Beside the runs of runs.h they keep what a stream allows: the parts of a split are still
// written under temporary names and put in place together at the end, or not at all; a join
// into a stream cannot take back what it has written, so a failure part-way leaves the bytes
// written so far with the reader.
#pragma once

#include <string>
#include <vector>

#include "fragmetto/bytesize.h"
#include "fragmetto/copy.h"
#include "fragmetto/runs.h"

namespace fragmetto {

struct StreamSplitRequest {
    int input = 0;                // the descriptor read to its end
    std::string inputName = "-";  // how the input is named in messages
    std::string folder;           // the output folder, ending with "/"; empty: the current folder
    std::string name;             // the file name the parts are named after: NAME.001, NAME.002, ...
    ByteCount partSize = 1;       // every part but the last holds exactly this many bytes
    // Also write NAME.sha256 beside the parts: the SHA-256 of every byte read, naming NAME, and a
    // line for each part (SeriesChecksumText), as a split of a file writes it.
    bool writeChecksum = false;
};

struct StreamSplitOutcome {
    std::vector<std::string> parts;               // the parts written, in order
    std::vector<std::string> replaced;            // the outputs (parts, checksum file) that replaced a file
    std::vector<std::string> removed;             // parts of an earlier, longer series that were removed
    std::string checksum;                         // the checksum file written; empty when none was asked for
    ByteCount bytes = 0;                          // the bytes read
    std::string locksOff;                         // as SplitOutcome::locksOff
    std::vector<std::string> recovered;           // as SplitOutcome::recovered
    std::vector<std::string> removedTemporaries;  // as SplitOutcome::removedTemporaries
};

// Reads the input to its end into parts of `partSize` bytes, the last one holding the rest (a
// stream that ends on a part's end has no empty part after it). A part is begun only when a
// byte for it has arrived. A stream that needs more than 999 parts, or that is empty, is
// refused (Refusal) when that is seen, and nothing is left of what was read. The parts of an
// earlier, longer series of NAME are removed when the new parts are in place, as a split of a
// file removes them. A file given as the input (`< x.002`) is never replaced nor removed: such a
// part is refused with SameFileError, and nothing is left. Each part is closed once written. No
// free space is asked for: the size is not known beforehand.
//
// While it waits for input, a stop request is looked at every fraction of a second, so that a
// run reading a quiet pipe or a terminal can be stopped.
StreamSplitOutcome SplitStream(const StreamSplitRequest& request, RunObserver& observer,
                               const CopyOptions& options = {});

struct StreamJoinRequest {
    std::vector<std::string> inputs;  // in join order
    int output = 1;                   // the descriptor written, at its own position
    std::string outputName = "-";     // how the output is named in messages
    // Check the join against the checksum file of its series, as JoinFiles does. The bytes are
    // checked as they pass: a difference is told (ChecksumMismatch) after they were written.
    bool verify = true;
    // Refuse the join, before anything is written, when no checksum file can check it.
    bool requireChecksum = false;
};

// Writes the concatenation of the inputs into the output. Every input is checked before a byte
// is written (an existing regular file); an output that is a regular file and one of the inputs
// is refused with SameFileError. An SFV is checked part by part and the join ends at the first
// part that differs; a digest of the whole file at the end.
JoinOutcome JoinToStream(const StreamJoinRequest& request, RunObserver& observer, const CopyOptions& options = {});

}  // namespace fragmetto
