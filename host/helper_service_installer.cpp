/*
 * Installs the helper service by running the helper program through the elevation runner, once
 * that program has matched the digest recorded for this build. The order of steps carries the
 * guarantees: ownership and digest are checked before anything is written or run, the new token is
 * written before the run, and it replaces the current one only after exit code 0. Most failures
 * pass through one lambda that shows the user the same text it logs. A program that fails the
 * ownership check is only logged and reported as a separate outcome, so telling the user is left
 * to the caller.
 */
#include "helper_service_installer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

#include "host/file_path.h"
#include "host/helper_token.h"
#include "host/host_resources.h"
#include "host/log.h"
#include "host/platform/owned_path.h"
#include "host/shell_quote.h"
#include "host/working_directory.h"

namespace ov::host {

namespace {

// Hashes in 64 KiB pieces, so the file's size does not matter for memory: 150000 bytes arrive as
// 65536, 65536 and 18928, and a read of 0 ends the loop. Any failure gives an empty string, which
// cannot be mistaken for a digest, since even an empty file hashes to 64 hex digits.
QString sha256Hex(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), chunk.constData(), size_t(n)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString describeValue(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString();
        // Backslashes go first; the other way round, those added before the quotes would be
        // doubled. The text a"b comes out as "a\"b" with its outer quotes.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return value.toString();
}

}  // namespace

HelperServiceInstaller::HelperServiceInstaller() : runner_(std::make_shared<PkexecElevationRunner>()) {}

QString HelperServiceInstaller::errorText(const ErrorInfo &info) {
    QStringList keys;
    QStringList values;
    // Both lists are filled in the same pass, so the nth key belongs to the nth value: exitCode 1
    // with message "x" ends as ["exitCode", "message"], [1, "x"].
    for (const auto &[key, value] : info) {
        keys << describeValue(key);
        values << describeValue(value);
    }
    // The two-argument form of arg fills both places at once, so a "%2" inside a key or message is
    // not taken for a placeholder.
    return QStringLiteral("AppleScript Error: [%1], [%2]").arg(keys.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
}

QString HelperServiceInstaller::resourceFolder() const {
    return resourceFolder_.isEmpty() ? HostResources::dataFolder() : resourceFolder_;
}

QString HelperServiceInstaller::programFolder() const {
    return resourceFolder_.isEmpty() ? HostResources::programFolder() : resourceFolder_;
}

// Lower case matches what toHex produces, so "AB12  name" is compared as "ab12". A file that
// cannot be opened or a blank first line gives an empty string, which stops the installation.
QString HelperServiceInstaller::expectedDigest() const {
    QFile file(QDir(resourceFolder()).filePath(kDigestFile));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // "<hex>" or "<hex>  <name>", as sha256sum writes it.
    return QString::fromLatin1(file.readLine(256)).section(QLatin1Char(' '), 0, 0).trimmed().toLower();
}

HelperServiceInstaller::Outcome HelperServiceInstaller::installHelperService(const ToastPoster &postToast) const {
    const QString workingDir = FilePath::homeWorkingDirectory();
    const bool elevating = runner_->elevates();
    // Elevated: the installed copy, which nobody but root can change while the prompt waits; it
    // is told the working directory whose token and core it installs. pkexec gets the very path
    // that is checked, without links: a link on the way could be the user's to change.
    const QString named = QDir(elevating ? programFolder() : workingDir).filePath(WorkingDirectoryPreparer::kHelperProgram);
    // Gives an empty path when the file does not exist, so from here on helper may be empty in the
    // elevated case.
    const QString helper = elevating ? QFileInfo(named).canonicalFilePath() : named;
    const QStringList arguments = elevating ? QStringList{QStringLiteral("--dir"), workingDir} + kVerbs : kVerbs;

    // Returns the outcome as well, so each check can show, log and leave in a single statement.
    const auto fail = [&](const ErrorInfo &info) {
        const QString msg = errorText(info);
        postToast(msg);
        qCWarning(lcHelper, "appleScript error: %s", qPrintable(msg));
        return Outcome::Failed;
    };

    // Only an elevating runner needs this; otherwise the copy in the working directory is used and
    // the digest alone decides.
    if (elevating && !OwnedPath::isProgramOf(helper, trustedOwner_)) {
        qCWarning(lcHelper,
                  "helper install: %s is not an installed copy owned by root; "
                  "install the application with cmake --install",
                  qPrintable(helper));
        return Outcome::NotInstalled;
    }
    // Root must run only the program we built.
    const QString expected = expectedDigest();
    // Without a recorded digest there is nothing to compare with, so the installation stops rather
    // than running an unchecked program.
    if (expected.isEmpty())
        return fail({{QStringLiteral("message"), QStringLiteral("No recorded digest for the helper program.")}});
    const QString actual = sha256Hex(helper);
    if (actual.isEmpty())
        return fail({{QStringLiteral("message"), QStringLiteral("The helper program cannot be read.")},
                     {QStringLiteral("path"), helper}});
    if (actual != expected)
        return fail({{QStringLiteral("message"), QStringLiteral("The helper program does not match this build.")},
                     {QStringLiteral("path"), helper}});

    // The token in force stays until the new helper runs with the new one.
    const QString newToken = QDir(workingDir).filePath(HelperToken::kNewFileName);
    // An empty result means the write failed; nothing has been run yet, so stopping here leaves
    // the current helper and its token as they were.
    if (HelperToken::write(newToken).isEmpty())
        return fail({{QStringLiteral("message"), QStringLiteral("Cannot write the helper token.")}});

    qCInfo(lcHelper, "Generated AppleScript: %s", qPrintable(shellJoin(QStringList{helper} + arguments)));
    const ElevationOutcome outcome = runner_->run(helper, arguments);
    // Done before either failure return, so neither leaves the unused token behind. The exit code
    // counts only if the program started.
    if (!outcome.started || outcome.exitCode != 0) QFile::remove(newToken);
    if (!outcome.started) {
        qCWarning(lcHelper, "appleScript error: %s", qPrintable(kCreateFailedText));
        postToast(kCreateFailedText);
        return Outcome::Failed;
    }
    if (outcome.exitCode != 0)
        return fail({{QStringLiteral("exitCode"), outcome.exitCode}, {QStringLiteral("message"), outcome.message}});
    // The service client reads its token file again for each request, so by default it picks up
    // the committed token without a restart.
    if (!HelperToken::commit(newToken, QDir(workingDir).filePath(HelperToken::kFileName)))
        return fail({{QStringLiteral("message"), QStringLiteral("Cannot keep the helper token.")}});
    return Outcome::Installed;
}

}  // namespace ov::host
