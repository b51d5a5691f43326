#pragma once

#include "common/ErrorReport.h"

#include <exception>

namespace nuvro::mail {

// The error report's view of whatever a numbered statement threw: nuvro::Error as it is,
// anything else as an internal error with its message.
ErrorInfo errorAt(const std::exception_ptr& failure, int line);

} // namespace nuvro::mail
