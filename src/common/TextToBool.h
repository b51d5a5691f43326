#pragma once

#include <QVariant>

namespace nuvro {

// Null is false; otherwise false only for "0", "no" and "false" in any letter case (no trimming).
bool TextToBool(const QVariant& value);

} // namespace nuvro
