// Everything the windows do that would block a test or reach outside the process goes through
// this interface: message boxes, the file and folder dialogs, opening a URL, free space and the
// file association. The program uses QtPlatform; tests use a recording fake.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

class Platform {
public:
    enum class Icon { Information, Warning, Error };
    // The buttons of a question, and the one the user pressed.
    enum class Buttons { YesNo, YesNoCancel };
    enum class Answer { Yes, No, Cancel };

    virtual ~Platform() = default;

    // A modal box with one OK button, owned by `owner`.
    virtual void MessageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;

    // A modal question owned by `owner`, with the buttons "Tak" and "Nie", and "Anuluj" with
    // YesNoCancel. "Nie" is the default button; Escape or closing the box answers "Nie", or
    // "Anuluj" where there is one.
    virtual Answer Ask(QWidget* owner, const QString& text, const QString& caption, Buttons buttons) = 0;

    // The open dialog ("Wszystkie pliki (*.*)", several files may be chosen): the chosen paths in
    // the dialog's order, none when it was cancelled.
    virtual QStringList OpenFiles(QWidget* owner) = 0;

    // The save dialog started at `fileName` (no question when the file exists): the chosen path,
    // none when it was cancelled.
    virtual std::optional<QString> SaveFile(QWidget* owner, const QString& fileName) = 0;

    // The folder chooser with `caption`, opened at `folder` when it exists: the chosen folder's
    // full path without a trailing "/" (but "/" itself), none when it was cancelled.
    virtual std::optional<QString> SelectDirectory(QWidget* owner, const QString& caption, const QString& folder) = 0;

    // Hands a web or mail address to the desktop; the outcome is not reported.
    virtual void OpenUrl(const QString& url) = 0;

    // Free bytes available to the user on the volume that holds `folder` (the file system's
    // bytes); none when unknown.
    virtual std::optional<std::int64_t> FreeSpace(const std::string& folder) = 0;

    // A desktop notification (the freedesktop notification service, when the session has one);
    // nothing when there is none. Never waits for the service.
    virtual void Notify(const QString& title, const QString& text) = 0;

    // Associates ".001" files with the program at `programPath`; throws on failure.
    virtual void WriteAssociation(const QString& programPath) = 0;
};
