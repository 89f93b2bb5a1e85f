#pragma once

// Answers message boxes and the open-file dialog in a person's place, and remembers what the
// program asked.

#include "dialogs/prompts.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace korv::testing {

class RecordingPrompts : public Prompts {
public:
    RecordingPrompts() { SetPrompts(this); }
    ~RecordingPrompts() override { SetPrompts(nullptr); }

    QStringList messages;
    QList<OpenFileRequest> openRequests;
    // Answers for the coming open dialogs, in order; std::nullopt is Cancel. With none left,
    // the dialog is cancelled.
    std::deque<std::optional<OpenFileChoice>> openAnswers;
    // Runs while a message box would be open (for example, to look at the windows then).
    std::function<void(const QString&)> onMessage;

    void message(QWidget*, const QString& text) override {
        messages << text;
        if (onMessage) onMessage(text);
    }

    std::optional<OpenFileChoice> openFile(QWidget*, const OpenFileRequest& request) override {
        openRequests << request;
        if (openAnswers.empty()) return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
};

}  // namespace korv::testing
