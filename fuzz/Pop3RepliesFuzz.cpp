// The POP3 reply framing on any bytes a server may send, split into pieces as the network would:
// status lines and multi-line data in turn, within their ceilings, never reading past the end.

#include "platform/mail/Pop3Replies.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using nuvro::mailcore::Pop3Replies;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks how the stream is cut, the second the limit of each reply's data.
    const qint64 piece = 1 + data[0] % 64;
    const qint64 maxBytes = 1 + qint64{data[1]} * 97;
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const qint64 total = static_cast<qint64>(size - 2);
    qint64 pos = 0;
    Pop3Replies replies([&](char* into, qint64 room) -> qint64 {
        const qint64 n = std::min({piece, room, total - pos});
        std::memcpy(into, bytes + pos, static_cast<std::size_t>(n));
        pos += n;
        return n;
    });
    for (;;) {
        const std::optional<QByteArray> status = replies.statusLine();
        if (!status)
            break;
        if (status->size() > Pop3Replies::kMaxStatusLine || status->contains('\n'))
            std::abort();
        if (!status->startsWith("+OK"))
            continue;
        QByteArray out;
        qint64 seen = 0;
        const auto keepGoing = [&](qint64 n) { return (seen += n) < 1000000; };
        const Pop3Replies::Outcome outcome = replies.data(out, keepGoing, maxBytes);
        if (out.size() > maxBytes || seen != out.size())
            std::abort();
        if (outcome != Pop3Replies::Outcome::Complete)
            break;
    }
    return 0;
}
