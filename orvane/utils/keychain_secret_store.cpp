/*
 * Stores, reads and deletes secrets through QtKeychain jobs. Each operation builds a job for
 * service_, sets the account as its key and awaits runJob, which turns the finished signal into an
 * error code. The unique_ptr in each coroutine keeps the job alive across the wait.
 */
#include "orvane/utils/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <memory>

namespace ov {

namespace {
// Runs `job`, owned by the caller, and waits for its end.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job) {
    // A job deletes itself after finishing by default, which would clash with the caller's
    // ownership and with reading its error and text afterwards.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool finished = false;
    // Connected before start() so that an immediate finish is noticed; awaiting the signal after
    // that would never resume.
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // A job can end inside start() when the service is missing.
    if (!finished) co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    co_return error;
}
}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString account) {
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service_));
    job->setKey(account);
    const QKeychain::Error error = co_await runJob(job.get());
    // A missing entry gives an empty text, so callers can tell it from a failed read, which gives
    // nullopt.
    if (error == QKeychain::EntryNotFound) co_return QString();
    if (error != QKeychain::NoError) co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainSecretStore::write(QString account, QString secret) {
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service_));
    job->setKey(account);
    job->setTextData(secret);
    co_return co_await runJob(job.get()) == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString account) {
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service_));
    job->setKey(account);
    const QKeychain::Error error = co_await runJob(job.get());
    // Removing an entry that does not exist counts as success, so a repeated remove is harmless.
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

}  // namespace ov
