#pragma once

#include "popups/TextBox.h"

namespace nuvro::popups {

// Prints sText word-wrapped into Box from its drawing position, piece by piece, until the text is
// used up or the drawing position has passed the box's outer height. Throws nuvro::Error
// (overflow) when the deciding break character lies at position 32767 or later.
void PrintWrapped(TextBox& Box, const QString& sText);

} // namespace nuvro::popups
