// The platform operations of the real program, with Qt's dialogs and the desktop's services.
#pragma once

#include <QCoreApplication>

#include "platform.h"

// Lets windows reach dialogs and desktop services through a Platform reference. It has no data
// members of its own; ProgramMain creates one after the application object and passes it down, so
// it outlives the main window that RunProgram creates and destroys.
class QtPlatform : public Platform {
    // Supplies tr() with this class as its context.
    Q_DECLARE_TR_FUNCTIONS(QtPlatform)
public:
    void MessageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    Answer Ask(QWidget* owner, const QString& text, const QString& caption, Buttons buttons) override;
    QStringList OpenFiles(QWidget* owner) override;
    std::optional<QString> SaveFile(QWidget* owner, const QString& fileName) override;
    std::optional<QString> SelectDirectory(QWidget* owner, const QString& caption, const QString& folder) override;
    void OpenUrl(const QString& url) override;
    std::optional<std::int64_t> FreeSpace(const std::string& folder) override;
    void Notify(const QString& title, const QString& text) override;
    void WriteAssociation(const QString& programPath) override;

private:
    static QString AllFiles();
};
