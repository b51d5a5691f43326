#pragma once

#include <QString>

namespace nuvro::mail {

// The product word, eight spaces, then the two words.
inline const QString kTitle = QStringLiteral("Nuvro        הודעת מערכת");
inline const QString kSendingText = QStringLiteral("שולח הודעת דואל...");
inline const QString kDownloadingText = QStringLiteral("מוריד פרטי דואל חדשים...");

} // namespace nuvro::mail
