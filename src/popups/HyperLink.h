#pragma once

#include <QWidget>

namespace nuvro::popups {

// An alert's link. The window draws nothing for it (the link has no effect on the window); it is
// there so that a screen reader finds the address.
class HyperLink : public QWidget {
    Q_OBJECT
public:
    HyperLink(const QString& address, QWidget* parent);
    const QString& address() const { return m_address; }

private:
    QString m_address;
};

} // namespace nuvro::popups
