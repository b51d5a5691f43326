#pragma once

#include <QString>

namespace nuvro::mail {

inline const QString kLoginFailureMessage = QStringLiteral(
    "לא ניתן להחבר לשרת הדואר מפני שהסיסמה או שם המשתמש אינם נכונים, או ששרת הדואל אינו עובד.");
// The product word, seven spaces, then the two words.
inline const QString kLoginFailureTitle = QStringLiteral("Nuvro       הודעת מערכת");

// Shows the refused-login message in the default alert window, held until OK, with one more line
// when there is one to add.
// Throws nuvro::Error when the display fails.
void showLoginFailureAlert(const QString& addedLine = {});

} // namespace nuvro::mail
