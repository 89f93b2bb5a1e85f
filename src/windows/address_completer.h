#pragma once

#include <QObject>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace korv {

class Session;

// Offers, under the device's address box, the addresses a wallpaper was sent to: typing shows
// those that begin with what is typed, the Down arrow shows them all; Enter or a click takes one;
// Delete on a highlighted one forgets it. The box itself stays as it is.
class AddressCompleter : public QObject {
    Q_OBJECT
public:
    AddressCompleter(QLineEdit* box, Session& session);

    // Takes up the session's addresses again (after a send added one).
    void refresh();
    QCompleter* completer() const { return completer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box_;
    Session& session_;
    QStringListModel* model_;
    QCompleter* completer_;
};

}  // namespace korv
