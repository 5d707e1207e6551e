// The main window as the window suites drive it, made afresh for each test (or row of a test):
// shown, with the recording fake platform, which also shows the exceptions that escape the
// window's handlers, a temporary folder for the test's files, and a gate that holds a run at a
// chunk when closed.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <fragmetto/copy.h>

#include "fakeplatform.h"
#include "fragmetto_.h"
#include "guitest.h"

class MainWindowFixture {
public:
    // The window's runs copy as `copyOptions` say; it is given the command line `arguments`.
    explicit MainWindowFixture(fragmetto::CopyOptions copyOptions = {},
                               const std::vector<std::string>& arguments = {"fragmetto"});
    // A run still held at the gate is let go first, so that the window can stop it.
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    FakePlatform platform;
    QTemporaryDir dir;
    guitest::Gate gate;  // open: Close() holds the next run at its first chunk
    TForm1 form;

    // A path in the folder, and a file written there.
    QString Path(const QString& name) const;
    QString Write(const QString& name, const QByteArray& bytes) const;

    // The user's commands, each dialog answered with what is given: the file to split, a number of
    // parts typed and entered, the output folder; files added to the join list, its output name.
    void ChooseSource(const QString& path);
    void PlanCount(int count);
    void ChooseFolder(const QString& folder);
    void AddFiles(const QStringList& paths);
    void ChooseOutput(const QString& path);

    // Serves the event loop until the window's run has ended; false when it has not within `timeoutMs`.
    bool WaitForIdle(int timeoutMs = 30000) const;

    // What the splitting tab shows in bytes: the size of the chosen file (Label2) and of a part of
    // the plan (Label6); 0 while no file is chosen.
    qint64 FileSizeShown() const;
    qint64 PartSizeShown() const;
};
