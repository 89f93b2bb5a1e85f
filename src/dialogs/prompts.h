#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace korv {

// What the open-file dialog is asked to show.
struct OpenFileRequest {
    QString filter;    // Qt's "description (patterns);;..." form
    QString fileName;  // the name box's text when it opens
    bool fileMustExist = true;
};

// Sets up Qt's open-file dialog for a request: single selection, existing files only when asked,
// the filters with their patterns hidden, the name box filled from the request.
void SetUpOpenDialog(QFileDialog& dialog, const OpenFileRequest& request);

// What a confirmed open-file dialog reports: the full path and the name without its folder.
struct OpenFileChoice {
    QString fileName;
    QString fileTitle;
};

// Everything that waits for a person: message boxes and the open-file dialog. The windows reach
// them only through here, so a test can answer in a person's place.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with the program's title, OK only, no icon.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // Empty when the user cancels.
    virtual std::optional<OpenFileChoice> openFile(QWidget* parent, const OpenFileRequest& request) = 0;
};

// The prompts in use: the real dialogs unless a test has put its own in place.
Prompts& CurrentPrompts();
// Installs prompts (not owned); nullptr restores the real dialogs.
void SetPrompts(Prompts* prompts);

inline void ShowMessage(QWidget* parent, const QString& text) {
    CurrentPrompts().message(parent, text);
}

// Writes korvimag.ini; when it cannot be written, says so in a message box naming the file and
// the reason. Returns whether it was written.
bool WriteSettingsOrWarn(QWidget* parent);

}  // namespace korv
