#pragma once

#include <QSslCertificate>
#include <QSslKey>

#include <utility>

namespace ov::test {

// A fresh self-signed certificate for 127.0.0.1 and its key: what no client should trust.
std::pair<QSslCertificate, QSslKey> selfSignedCertificate();

}  // namespace ov::test
