/*
 * Checks which paths LocalFilesFromUriList takes out of a text/uri-list, comparing them byte for
 * byte and in list order. A single table of label, list and expected paths drives one loop, and an
 * empty expected vector means that no line of that list may yield a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fragmetto/urilist.h>

namespace fragmetto {
namespace {

using Files = std::vector<std::string>;

TEST(UriListTest, LocalFilesAsTheirBytes)
{
    struct Case {
        const char* name;
        std::string list;
        Files files;
    };
    // A hex escape in a literal runs on while hex digits follow, so what comes after it matters:
    // the space after \xFF and the "k" after \x85 end theirs, while a letter from a to f would be
    // swallowed.
    const Case cases[] = {
        {"empty", "", {}},
        {"one", "file:///dane/film.avi\r\n", {"/dane/film.avi"}},
        {"in order", "file:///b\r\nfile:///a\r\n", {"/b", "/a"}},
        {"percent-encoded bytes, not UTF-8", "file:///d/x%FF%20y.bin", {"/d/x\xFF y.bin"}},
        {"UTF-8 encoded", "file:///d/%C5%81%C4%85ka", {"/d/\xC5\x81\xC4\x85ka"}},
        {"localhost and the short form", "file://localhost/a\nFILE:/b\n", {"/a", "/b"}},
        {"blanks around, comments and blank lines", "  # a comment\n\n  file:///a  \n", {"/a"}},
        {"a folder keeps its slash", "file:///d/folder/", {"/d/folder/"}},
        {"other schemes and hosts are not local", "http://example.org/a\nfile://elsewhere/b\nsmb://s/c\n", {}},
        {"a query or a fragment is no file", "file:///a?x=1\nfile:///b#top\n", {}},
        {"broken percent signs", "file:///a%2\nfile:///b%zz\nfile:///c%", {}},
        {"an encoded NUL is no path", "file:///a%00b", {}},
        {"not absolute", "file:relative\nfile://", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalFilesFromUriList(c.list), c.files) << c.name;
}

}  // namespace
}  // namespace fragmetto
