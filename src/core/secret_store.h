#pragma once

#include <QObject>
#include <QString>

namespace korv {

// The SMTP password, kept in the desktop's secret store (the Secret Service) and never in a file.
// When no store answers, the password lives in memory for this run only. Nothing here ever logs
// or shows it.
class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class State {
        Unknown,      // not asked yet, or the answer is on its way
        Available,    // the store answered
        Unavailable,  // no store answers: the password is kept for this run only
    };

    explicit SecretStore(QObject* parent = nullptr);

    // Starts reading the stored password, once; passwordLoaded() follows, whatever the answer.
    void load();
    bool isLoaded() const { return loaded_; }
    State state() const { return state_; }
    const QString& password() const { return password_; }

    // Keeps `password` for the run at once and writes it to the store. An empty password removes
    // the stored one.
    void store(const QString& password);

signals:
    void passwordLoaded();
    void stateChanged(korv::SecretStore::State state);

private:
    void setState(State state);

    QString password_;
    State state_ = State::Unknown;
    bool loading_ = false;
    bool loaded_ = false;
};

}  // namespace korv
