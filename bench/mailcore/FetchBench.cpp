// Downloads a whole mailbox the way the incoming-mail routine uses the component: log in, count,
// fetch everything over one session, save each message as a .eml file, make the folder durable
// once, then delete what was fetched. Prints "messages=N" for the script that times it.
//
//   nuvro_mailcore_bench_fetch OUT_DIR HOST:PORT USER PASSWORD CA_FILE

#include "platform/error/Error.h"
#include "platform/mail/MailManager.h"

#include <QDir>
#include <QString>
#include <cstdio>

using namespace nuvro::mailcore;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUT_DIR HOST:PORT USER PASSWORD CA_FILE\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    MailManager mm;
    mm.SetCaFile(QString::fromLocal8Bit(argv[5]));
    mm.SetPopHost(QString::fromLocal8Bit(argv[2]));
    mm.SetPopUsername(QString::fromLocal8Bit(argv[3]));
    mm.SetPopPassword(QString::fromLocal8Bit(argv[4]));
    try {
        if (mm.VerifyPopLogin() != 1 || mm.GetMailboxCount() < 0)
            throw nuvro::Error(0, QStringLiteral("bench"), mm.LastErrorText());
        MailBundle bundle = mm.FetchAll();
        bundle.SortByDate(1);
        for (qint32 i = 0; i < bundle.MessageCount(); ++i) {
            const MailMessage& m = bundle.GetMessage(i);
            // What the routine reads of each message for its row.
            (void)m.From();
            (void)m.Subject();
            (void)m.Body();
            (void)m.NumAttachments();
            if (m.SaveEml(QDir(out).filePath(QStringLiteral("%1.eml").arg(i + 1))) != 1)
                throw nuvro::Error(0, QStringLiteral("bench"), QStringLiteral("cannot save a message"));
        }
        QString error;
        if (!syncFolder(out, &error))
            throw nuvro::Error(0, QStringLiteral("bench"), error);
        if (mm.DeleteFetched() != 1)
            throw nuvro::Error(0, QStringLiteral("bench"), mm.LastErrorText());
        std::printf("messages=%d\n", bundle.MessageCount());
        return 0;
    } catch (const nuvro::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
