// The word-wrapped message text of the pop-ups, on any text and box size: drawn into a real
// drawing surface on Qt's offscreen platform. The only failure allowed is the overflow error for
// a break position past the 16-bit range.

#include "platform/error/Error.h"
#include "popups/PrintWrapped.h"
#include "popups/SurfaceBox.h"

#include <QFont>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    // The first bytes give the box's size in twips (up to about a screen) and the direction.
    const qint32 width = (data[0] | (data[1] & 0x0F) << 8) * 4;
    const qint32 height = (data[2] | (data[3] & 0x0F) << 8) * 4;
    const bool rtl = (data[1] & 0x10) != 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));
    static QFont font(QStringLiteral("Arial"), 9);
    nuvro::popups::SurfaceBox box(Qt::white, Qt::black, font, 15);
    box.setSize(width, height);
    box.setRightToLeft(rtl);
    try {
        nuvro::popups::PrintWrapped(box, text);
    } catch (const nuvro::Error& e) {
        if (e.number() != nuvro::errnum::Overflow)
            std::abort();
    }
    return 0;
}
