#pragma once

#include <QString>

namespace nuvro::oauth {

// Why a token, device or authorization URL may not be used, or empty when it may: only https://,
// except loopback hosts (127.0.0.0/8, ::1, localhost), which may be http:// for servers on the
// same machine.
QString endpointUrlProblem(const QString& url);

} // namespace nuvro::oauth
