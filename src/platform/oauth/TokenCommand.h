#pragma once

#include "platform/oauth/AccessTokens.h"

namespace nuvro::oauth {

// Runs the office's TokenCommand (program and arguments as written, no shell) with the login as
// one more argument; the first line it prints, trimmed, is the access token. A non-zero exit, no
// output or no end within timeoutSeconds is Failed with the reason; its output never reaches a log.
TokenResult runTokenCommand(const QString& commandLine, const QString& login, int timeoutSeconds);

} // namespace nuvro::oauth
