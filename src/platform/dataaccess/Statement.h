#pragma once

#include <QString>
#include <QVariantList>

namespace nuvro::data {

// An SQL text and the values bound to its ? marks, in order (none for a text that carries its
// values as literals).
struct Statement {
    QString sql;
    QVariantList values;
};

} // namespace nuvro::data
