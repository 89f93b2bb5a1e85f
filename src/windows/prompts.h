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
void setUpOpenDialog(QFileDialog& dialog, const OpenFileRequest& request);

// What a confirmed open-file dialog reports: the full path and the name without its folder.
struct OpenFileChoice {
    QString fileName;
    QString fileTitle;
};

// Everything that waits for a person: message boxes, questions and the open-file dialog. The
// windows reach them only through here, so a test can answer in a person's place.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with the program's title, OK only, no icon. `details` (a server's whole
    // reply, say) can be unfolded under the text; the box always fits on the screen.
    virtual void message(QWidget* parent, const QString& text, const QString& details = {}) = 0;
    // A question with the program's title, answered yes or no (Esc is no).
    virtual bool ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) = 0;
    // Empty when the user cancels.
    virtual std::optional<OpenFileChoice> openFile(QWidget* parent, const OpenFileRequest& request) = 0;
};

// The real dialogs.
class DialogPrompts : public Prompts {
public:
    void message(QWidget* parent, const QString& text, const QString& details = {}) override;
    bool ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) override;
    std::optional<OpenFileChoice> openFile(QWidget* parent, const OpenFileRequest& request) override;

private:
    QString lastFolder_;  // the open dialog's folder, remembered for the rest of the run
};

}  // namespace korv
