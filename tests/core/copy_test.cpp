// Copying a byte range, in the kernel and by reads and writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include <fragmetto/copy.h>
#include <fragmetto/file.h>

#include "tempfolder.h"

namespace fragmetto {
namespace {

// A read error is no end of the file: /proc/self/mem is a regular file whose reads fail.
TEST(CopyRangeTest, AReadErrorNamesTheSource)
{
    TempFolder folder;
    const SourceFile source("/proc/self/mem");
    const int fd = ::open(folder.Path("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (const bool kernel : {true, false}) {
        std::int64_t from = 0, to = 0;
        try {
            CopyRange(source, from, fd, folder.Path("out"), to, 16, CopyOptions{kernel, 16}, nullptr);
            ADD_FAILURE() << "a failed read was taken for data or the end of the file";
        } catch (const FileError& e) {
            EXPECT_EQ(e.operation(), FileError::Operation::Read);
            EXPECT_EQ(e.path(), "/proc/self/mem");
        }
    }
    ::close(fd);
}

}  // namespace
}  // namespace fragmetto
