#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace nuvro::oauth {

using Form = QList<QPair<QString, QString>>;

// What a token (or device authorization) endpoint answered to one form POST.
struct EndpointReply {
    enum class Kind {
        Ok,          // a JSON object with a success status
        OAuthError,  // the server's refusal: error (and description) as the OAuth rules name it
        Unreachable, // no connection, no answer in time, a certificate not verified, or a server error
        Failed       // anything else: a URL not allowed, an answer that makes no sense
    };
    Kind kind = Kind::Failed;
    QJsonObject body;
    QString error;  // OAuthError: "invalid_grant", "authorization_pending", ...
    QString reason; // not Ok: one line in plain words, never a token
};

struct EndpointOptions {
    int timeoutSeconds = 60; // the whole exchange; a server silent this long is given up
    QString caFile;          // trusted besides the system's CAs
};

// POSTs the form (application/x-www-form-urlencoded) to url over libcurl, certificates verified,
// no redirects followed.
EndpointReply postForm(const QString& url, const Form& form, const EndpointOptions& options);

} // namespace nuvro::oauth
