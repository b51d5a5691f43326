#pragma once

#include <QtGlobal>

namespace nuvro::mail {

// A number converted to a 16-bit integer the classic way: halves go to the even neighbour.
// Throws nuvro::Error (overflow) outside -32768..32767.
qint16 toInt16(double value);

// What pBar shows of a mail window, and the last percentage the mail component reported.
// The value is single precision and never limited to the range: the steps are rounded, so their
// sum can pass the maximum; a view shows such a value as a full (or empty) bar.
struct MailProgress {
    float value = 0;
    int maximum = 100;
    double mLastPercent = 0;

    // Value 0, this maximum, and the percentage count starts again from 0.
    void reset(int max);
    // ProgressAddOneProg: value + step, unclamped.
    void AdvanceProgBar(qint16 PbStep);
    // The component's send or read progress event: the bar follows the change of the percentage.
    void percentDone(qint32 percent);
    // The value as a bar of this range can show it.
    int shownValue() const;
};

// What the download adds after storing each of count messages: 100 / count, as a 16-bit integer.
qint16 perMessageStep(qint16 count);

} // namespace nuvro::mail
