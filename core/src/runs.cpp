#include "fragmetto/runs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "fragmetto/partnames.h"

namespace fragmetto {
namespace {

void RefusePartsOverwritingSource(const InputFile& source, const std::string& folder,
                                  const std::string& sourcePath, int count)
{
    const std::optional<FileIdentity> sourceIdentity = IdentityOf(source);
    if (!sourceIdentity) return;
    for (int number = 1; number <= count; ++number) {
        const std::string name = SplitPartName(folder, sourcePath, number);
        if (IdentityOf(name) == sourceIdentity)
            throw SameFileError("Część \"" + name + "\" jest tym samym plikiem co dzielony plik \"" + sourcePath +
                                "\". Nic nie zostało zapisane");
    }
}

}  // namespace

void WriteParts(InputFile& source, const std::string& folder, const std::string& sourcePath, int count,
                ByteCount partSize, RunObserver& observer)
{
    RefusePartsOverwritingSource(source, folder, sourcePath, count);

    std::array<char, kSplitBlockSize> buffer;
    const auto firstBlock = static_cast<std::size_t>(std::min<ByteCount>(partSize, kSplitBlockSize));

    for (int number = 1; number < count; ++number) {
        std::size_t block = firstBlock;
        ByteCount remaining = partSize;
        OutputFile part(SplitPartName(folder, sourcePath, number));
        while (remaining > 0) {
            if (static_cast<ByteCount>(block) > remaining) block = static_cast<std::size_t>(remaining);
            const std::size_t n = source.Read(buffer.data(), block);
            part.Write(buffer.data(), n);
            remaining -= static_cast<ByteCount>(n);
            observer.AdvanceProgress(static_cast<std::int32_t>(n));
            if (n == 0) break;
        }
        part.Close();
        observer.Pump();
    }

    // The last part takes everything that is left, however much that is.
    OutputFile last(SplitPartName(folder, sourcePath, count));
    std::size_t n = 0;
    do {
        n = source.Read(buffer.data(), firstBlock);
        last.Write(buffer.data(), n);
        observer.AdvanceProgress(static_cast<std::int32_t>(n));
    } while (n == firstBlock);
    last.Close();
}

std::optional<std::string> InputSameAsOutput(const std::string& outputPath, const std::vector<std::string>& inputs)
{
    const std::optional<FileIdentity> output = IdentityOf(outputPath);
    if (!output) return std::nullopt;
    for (const std::string& input : inputs)
        if (IdentityOf(input) == output) return input;
    return std::nullopt;
}

void JoinFiles(const std::vector<std::string>& inputs, OutputFile& output, RunObserver& observer)
{
    std::array<char, kJoinBlockSize> buffer;
    for (const std::string& path : inputs) {
        InputFile input(path);
        std::size_t n = 0;
        do {
            n = input.Read(buffer.data(), buffer.size());
            output.Write(buffer.data(), n);
            observer.AdvanceProgress(static_cast<std::int32_t>(n));
        } while (n > 0);
        input.Close();
        observer.StepIt();
        observer.Pump();
    }
}

}  // namespace fragmetto
