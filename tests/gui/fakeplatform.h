// A recording fake of the platform: it answers dialogs from scripted queues, reports a set
// amount of free space, and records every call, so that tests drive the real windows without
// any modal window.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform.h"

class FakePlatform : public Platform {
public:
    struct Box {
        QWidget* owner;
        QString text;
        QString caption;
        Icon icon;
    };
    // A question as it was asked: a box with the buttons it offered.
    struct Question : Box {
        Buttons buttons;
    };

    // Scripted answers; an empty queue, or a null QString, cancels the dialog.
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> directoryAnswers;
    std::deque<Answer> askAnswers;  // an empty queue answers "Nie"
    std::optional<std::int64_t> freeSpace = std::numeric_limits<std::int64_t>::max();
    // Called for every message box while it is "shown".
    std::function<void(const Box&)> onMessageBox;
    // Called for every question while it is "shown", before it is answered.
    std::function<void(const Question&)> onAsk;
    // Called inside WriteAssociation when set, on the thread that writes it: throws to fail it (or
    // waits, to hold the writing up).
    std::function<void()> associationFailure;

    // Recorded calls.
    std::vector<Box> boxes;
    std::vector<QString> saveStarts;
    std::vector<std::pair<QString, QString>> directoryRequests;  // caption, folder
    std::vector<Question> questions;
    std::vector<std::pair<QString, QString>> notifications;  // title, text
    std::vector<QString> freeSpaceFolders;
    std::vector<QString> urls;
    std::vector<QString> associations;
    int openRequests = 0;

    void MessageBox(QWidget* owner, const QString& text, const QString& caption, Icon icon) override
    {
        boxes.push_back({owner, text, caption, icon});
        if (onMessageBox) onMessageBox(boxes.back());
    }

    Answer Ask(QWidget* owner, const QString& text, const QString& caption, Buttons buttons) override
    {
        questions.push_back({{owner, text, caption, Icon::Information}, buttons});
        // Copied: the handler may ask another question, which moves the recorded ones.
        if (onAsk) onAsk(Question(questions.back()));
        if (askAnswers.empty()) return Answer::No;
        const Answer answer = askAnswers.front();
        askAnswers.pop_front();
        // A question without "Anuluj" cannot be answered with it.
        if (answer == Answer::Cancel && buttons != Buttons::YesNoCancel)
            qFatal("\"Anuluj\" given to a question without it");
        return answer;
    }

    void Notify(const QString& title, const QString& text) override { notifications.emplace_back(title, text); }

    QStringList OpenFiles(QWidget*) override
    {
        ++openRequests;
        if (openAnswers.empty()) return {};
        QStringList answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }

    std::optional<QString> SaveFile(QWidget*, const QString& fileName) override
    {
        saveStarts.push_back(fileName);
        return Next(saveAnswers);
    }

    std::optional<QString> SelectDirectory(QWidget*, const QString& caption, const QString& folder) override
    {
        directoryRequests.emplace_back(caption, folder);
        return Next(directoryAnswers);
    }

    void OpenUrl(const QString& url) override { urls.push_back(url); }

    std::optional<std::int64_t> FreeSpace(const std::string& folder) override
    {
        freeSpaceFolders.push_back(QString::fromStdString(folder));
        return freeSpace;
    }

    void WriteAssociation(const QString& programPath) override
    {
        associations.push_back(programPath);
        if (associationFailure) associationFailure();
    }

    static std::optional<QString> Next(std::deque<QString>& answers)
    {
        if (answers.empty()) return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }

    // The texts of the boxes shown so far.
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const Box& box : boxes) texts << box.text;
        return texts;
    }
};
