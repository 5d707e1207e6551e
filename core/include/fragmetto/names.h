// Names as the file system compares them. On a file system that folds case (FAT: vfat, msdos;
// exFAT; NTFS; an ext4 or tmpfs folder with the casefold attribute) "x.003" and "X.003" are one
// name and one file, even where stat gives each spelling an inode number of its own (fusefat
// does). A run compares what it would replace or remove with what it reads by these rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fragmetto {

// `name` with its capital letters lowered as the file systems that fold case lower them, for a
// comparison: the name is read as UTF-8, and the capitals of ASCII, Latin-1 (À-Þ, Ÿ), Latin
// Extended-A (Ą, Ł, Ś, Ż... the Polish ones included), Greek (Α-Ω and the accented ones) and
// Cyrillic (Ѐ-Я) become their small letters; every other character, and every byte that is not
// part of valid UTF-8, is kept as it is. Each letter keeps its length in bytes. FAT (and
// Windows) fold a few more (other scripts, the small letters that are capitals elsewhere); a
// name differing only in those is taken as another name.
std::string FoldedName(std::string_view name);

// True when the file system of `folder` takes two names that differ only in the case of their
// letters for one name:
//   - by its type (statfs): vfat and msdos, exFAT, NTFS (ntfs3 and the older ntfs), HFS+;
//   - by the folder's casefold attribute (FS_CASEFOLD_FL: ext4, f2fs, tmpfs);
//   - on a file system served by a program or across a network (FUSE, as fusefat or ntfs-3g;
//     SMB; NFS), whose type does not tell: by a look-up of the folder's first entry whose name
//     has an ASCII letter, spelt with the case of each such letter swapped. It folds when that
//     spelling finds a file and is not itself an entry of the listing; a folder with no such
//     entry counts as not folding (no two names in it can then be one).
// A folder that cannot be examined does not fold.
bool FolderFoldsCase(const std::string& folder);

// True when the paths `a` and `b` name the same existing file: the same device and inode (also
// through a link or a hard link), or, in a folder that folds case, the same folder and file
// names that fold to the same name (FoldedName). Two folders are the same when they have the
// same device and inode, or lie on one device that folds case and their real paths fold to the
// same path.
bool SameFile(const std::string& a, const std::string& b);

// The path by which the regular file open as `fd` was opened, as the system keeps it
// (/proc/self/fd/N); none for a pipe, a terminal, a file removed since, or where the system does
// not tell.
std::optional<std::string> PathOfDescriptor(int fd);

}  // namespace fragmetto
