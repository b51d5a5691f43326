/*
 * Carries an alert's address in a zero-sized widget that takes neither mouse nor focus, so it
 * never intercepts input.
 */
#include "popups/HyperLink.h"

namespace nuvro::popups {

HyperLink::HyperLink(const QString& address, QWidget* parent) : QWidget(parent), m_address(address) {
    setObjectName(QStringLiteral("HyperLink"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
}

} // namespace nuvro::popups
