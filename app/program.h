// The program entry's steps, apart from creating the application object.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FragmettoApplication;
class Platform;

using MainWindowFactory = std::function<std::unique_ptr<QWidget>(Platform&, const std::vector<std::string>&)>;

// Prepares the application (locale; the windows' and Qt's texts in the language the core has
// chosen), creates the main window with `createMainWindow` and the command line `arguments` (as
// the program was given them, its own path first) and runs the message loop until it closes. Any
// exception is shown by the exception display; when creating the main window throws, the loop
// never runs. Returns the exit code, which is always 0.
int RunProgram(FragmettoApplication& application, Platform& platform, const MainWindowFactory& createMainWindow,
               const std::vector<std::string>& arguments);

// Creates the real main window.
std::unique_ptr<QWidget> CreateMainWindow(Platform& platform, const std::vector<std::string>& arguments);

// The program from its entry: the language, the answers on the terminal (--help, --version), then
// the application on the real platform with the main window of `createMainWindow` (the program's
// CreateMainWindow; the tests' copy of the program gives one whose runs it slows down).
int ProgramMain(int argc, char** argv, const MainWindowFactory& createMainWindow);
