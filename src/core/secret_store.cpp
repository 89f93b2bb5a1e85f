#include "core/secret_store.h"

#include <qt6keychain/keychain.h>

namespace korv {
namespace {

const QString kService = QStringLiteral("korvimag");
// One account, one password: it belongs to the account whatever its server or login.
const QString kKey = QStringLiteral("smtp-password");

bool storeAnswered(QKeychain::Error error) {
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

}  // namespace

SecretStore::SecretStore(QObject* parent) : QObject(parent) {}

void SecretStore::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void SecretStore::load() {
    if (loading_ || loaded_) return;
    loading_ = true;
    // The job belongs to no one: the secret store's library may answer after this object is
    // gone, and a job destroyed before its answer would be written to after its end.
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a file in the clear
    job->setKey(kKey);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        loading_ = false;
        loaded_ = true;
        // A password typed while the store was still answering wins over the stored one.
        if (job->error() == QKeychain::NoError && password_.isEmpty()) password_ = job->textData();
        setState(storeAnswered(job->error()) ? State::Available : State::Unavailable);
        emit passwordLoaded();
    });
    job->start();
}

void SecretStore::store(const QString& password) {
    password_ = password;
    QKeychain::Job* job = nullptr;
    if (password.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(kService);
    } else {
        auto* write = new QKeychain::WritePasswordJob(kService);
        write->setTextData(password);
        job = write;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);
    connect(job, &QKeychain::Job::finished, this, [this, job, removing = password.isEmpty()] {
        const bool answered =
            job->error() == QKeychain::NoError || (removing && job->error() == QKeychain::EntryNotFound);
        setState(answered ? State::Available : State::Unavailable);
    });
    job->start();
}

}  // namespace korv
