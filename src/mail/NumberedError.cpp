/*
 * Rethrows the captured exception to sort it by type, keeping the step number in each case;
 * failure must not be null, as std::rethrow_exception requires.
 */
#include "mail/NumberedError.h"

#include "platform/error/Error.h"

namespace nuvro::mail {

ErrorInfo errorAt(const std::exception_ptr& failure, int line) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return ErrorInfo::from(e, line);
    } catch (const std::exception& e) {
        return {51, QStringLiteral("NuvroAlerts"), QString::fromLocal8Bit(e.what()), line};
    } catch (...) {
        return {51, QStringLiteral("NuvroAlerts"), QStringLiteral("Internal error"), line};
    }
}

} // namespace nuvro::mail
