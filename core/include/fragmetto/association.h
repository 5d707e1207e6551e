// The ".001" file association in the freedesktop form: a MIME type for "*.001" files, a desktop
// entry that opens them with the program, and that entry as the type's default application.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fragmetto/version.h"

namespace fragmetto {

// The MIME type of first parts and the names of the files that declare it.
inline constexpr std::string_view kPartMimeType = "application/x-fragmetto";
inline constexpr std::string_view kDesktopEntryName = FRAGMETTO_APPLICATION_ID ".desktop";
inline constexpr std::string_view kIconName = FRAGMETTO_APPLICATION_ID;

// Where the association is written: the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share) and configuration folder ($XDG_CONFIG_HOME, by default ~/.config); and the
// system's data folders ($XDG_DATA_DIRS, by default /usr/local/share and /usr/share), where an
// installed program's desktop entry lives.
struct AssociationFolders {
    std::string dataHome;
    std::string configHome;
    std::vector<std::string> systemData;
};
AssociationFolders UserAssociationFolders();

// One argument of a desktop entry's Exec key, quoted by the Desktop Entry rules so that any
// path (blanks, quotes, "$", backslashes, backticks, "%") reaches the program unchanged.
std::string DesktopExecArgument(std::string_view argument);

// `mimeappsList` (the text of a mimeapps.list) with `mimeType=desktopEntry` as the default in its
// [Default Applications] group: the key's line is replaced where the group has it, else added
// after the group's last entry, else the group is added at the end. Every other line is kept.
std::string WithDefaultApplication(std::string_view mimeappsList, std::string_view mimeType,
                                   std::string_view desktopEntry);

// The system data folder that holds the desktop entry of the installed program at `programPath`:
// the entry is in its "applications" folder and the program is the "bin" program beside that
// folder (for /usr/share, /usr/bin/fragmetto). None for a program run from elsewhere (a build).
std::optional<std::string> InstalledDataFolder(const std::string& programPath,
                                               const std::vector<std::string>& systemData);

// Writes the association for the program at `programPath` (absolute) with the program icon
// `iconSvg`, then refreshes the MIME and desktop databases when their tools exist. The MIME package
// and the desktop entry written are the installed ones (data/), the entry with this program's
// path in its Exec and TryExec lines. An installed
// program (InstalledDataFolder) has its MIME type, icon and desktop entry in the system's data
// folders already: only its entry is made the default in mimeapps.list, no user copies are
// written, and a user copy of the entry, which would hide the installed one, is removed. Writing it
// again gives the same result; the user's other associations and the other lines of
// mimeapps.list are kept. All or nothing: every file is checked and written in full under a
// temporary name before any is renamed into place, so a failure (a FileError or Refusal naming
// the file and the reason) leaves the previous association as it was. A link is written through
// (mimeapps.list kept in a folder of dotfiles, say), but folders are made only in the program's
// own places, never at a link's target. A program path that is not UTF-8 cannot be written into
// a desktop entry and is an error.
void WriteAssociation(const std::string& programPath, const std::string& iconSvg, const AssociationFolders& folders);

}  // namespace fragmetto
