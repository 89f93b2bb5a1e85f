#pragma once

// Answers message boxes, questions and the open-file dialog in a person's place, and remembers
// what the program asked.

#include "windows/prompts.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace korv::test {

class RecordingPrompts : public Prompts {
public:
    QStringList messages;
    QStringList details;  // one entry per message, empty when it had none
    QStringList questions;
    // Answers for the coming questions, in order; with none left, the answer is no.
    std::deque<bool> answers;
    QList<OpenFileRequest> openRequests;
    // Answers for the coming open dialogs, in order; std::nullopt is Cancel. With none left,
    // the dialog is cancelled.
    std::deque<std::optional<OpenFileChoice>> openAnswers;
    // Runs while a message box would be open (for example, to look at the windows then).
    std::function<void(const QString&)> onMessage;

    void message(QWidget*, const QString& text, const QString& more = {}) override {
        messages << text;
        details << more;
        if (onMessage) onMessage(text);
    }

    bool ask(QWidget*, const QString& text, const QString&, const QString&) override {
        questions << text;
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<OpenFileChoice> openFile(QWidget*, const OpenFileRequest& request) override {
        openRequests << request;
        if (openAnswers.empty()) return std::nullopt;
        const bool cancelled = !openAnswers.front().has_value();
        const OpenFileChoice choice = cancelled ? OpenFileChoice{} : *openAnswers.front();
        openAnswers.pop_front();
        if (cancelled) return std::nullopt;
        return choice;
    }
};

}  // namespace korv::test
