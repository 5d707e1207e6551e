// Inputs that fuzzing found mishandled, each kept as a case of the reader it broke.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fragmetto/urilist.h>

namespace fragmetto {
namespace {

using namespace std::string_literals;

// A NUL byte written into a uri-list as it is, not percent-encoded, made a path that the system
// calls would have cut short at the NUL, naming another file.
TEST(FuzzFindingsTest, AUriListLineWithARawNulIsNoFile)
{
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"the input that found it", "  \tfile:///a/b@ file  \tfile:\0\0\0\0:/"s, {}},
        {"in the path of each form", "file:///a\0b\nfile://localhost/c\0\nFILE:/\0d\n"s, {}},
        {"the lines around it still count", "file:///x\r\nfile:///a\0b\r\nfile:///y\r\n"s, {"/x", "/y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalFilesFromUriList(c.list), c.files) << c.name;
}

}  // namespace
}  // namespace fragmetto
