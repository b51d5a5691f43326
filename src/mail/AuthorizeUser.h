#pragma once

#include <QString>

namespace nuvro::mail {

// `NuvroAlerts --authorize USER`: signs in, one after the other, each login of the user's mail
// accounts whose incoming or outgoing host the settings' OAuth 2.0 section names, and stores what
// the provider grants. Prints what the user must do on standard output and every failure as one
// line on standard error; returns the exit status: 0 when every login is signed in.
int AuthorizeUser(const QString& officeUser);

} // namespace nuvro::mail
