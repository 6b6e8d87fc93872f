// The TLS configuration of the engine's requests: the system's authorities, and those
// of the caller's own PEM file when it names one.
#pragma once

#include "platform/Result.h"
#include "platform/net/WebError.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <string>

namespace pf::net {

// An error when extraCAFile is named but holds no certificate.
inline Result<QSslConfiguration> tlsConfigurationTrusting(const std::string& extraCAFile)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!extraCAFile.empty()) {
        const auto extra = QSslCertificate::fromPath(QString::fromStdString(extraCAFile), QSsl::Pem,
                                                     QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty())
            return Error{URLErrorSecureConnectionFailed, "no certificate in " + extraCAFile};
        ssl.addCaCertificates(extra);
    }
    return ssl;
}

} // namespace pf::net
