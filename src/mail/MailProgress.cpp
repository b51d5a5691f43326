/*
 * Turns reported percentages and message counts into rounded steps for the bar; the running value
 * stays unclamped and only shownValue() limits it.
 */
#include "mail/MailProgress.h"

#include "platform/error/Error.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace nuvro::mail {

qint16 toInt16(double value) {
    double rounded = std::round(value);
    // std::round takes 2.5 to 3; rounding the half of it, 1.25, gives 1 and so 2.
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        rounded = 2.0 * std::round(value / 2.0);
    }
    if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0) {
        throw Error(errnum::Overflow, QStringLiteral("NuvroAlerts"), QStringLiteral("Overflow"));
    }
    return static_cast<qint16>(rounded);
}

void MailProgress::reset(int max) {
    value = 0;
    maximum = max;
    mLastPercent = 0;
}

void MailProgress::AdvanceProgBar(qint16 PbStep) {
    value = static_cast<float>(value + PbStep);
}

void MailProgress::percentDone(qint32 percent) {
    // A fall from 40 to 30 moves the bar back by 10.
    AdvanceProgBar(toInt16(percent - mLastPercent));
    mLastPercent = percent;
}

int MailProgress::shownValue() const {
    return static_cast<int>(std::clamp<double>(value, 0.0, maximum));
}

// A count of 3 gives 33, 8 gives 12, and 0 throws the overflow error.
qint16 perMessageStep(qint16 count) {
    return toInt16(100.0 / count);
}

} // namespace nuvro::mail
