// server-due-alarm-bench EMBEDDED_INI SERVER_INI LABEL ACTS [CALLS] [SECONDS]
// The due-alarm query on one office kept twice: in the embedded database (EMBEDDED_INI) and on a
// database server (SERVER_INI), both of ACTS case actions with the same rows and the office's own
// indexes. For the user with ten due alarms and the one with none, each of CALLS rounds (200 by
// default; fewer when they take more than SECONDS, 20 by default, but at least 5) times one call
// on each side, the order alternating, every row read and its message
// composed, on connections opened once. Prints the medians and 90th percentiles and the median
// and spread of the rounds' ratios (server / embedded), and a table row per user.

#include "OfficeFixture.h"
#include "alarms/AlarmMessage.h"
#include "alarms/DueAlarms.h"
#include "platform/dataaccess/TrDAL.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A reader connection of the component, opened with the settings file named.
std::unique_ptr<nuvro::data::TrDAL> openWith(const QString& ini) {
    qputenv("ORV_NUVRO_JUMPER_INI", ini.toLocal8Bit());
    auto dal = std::make_unique<nuvro::data::TrDAL>();
    dal->ConnectionOpen(std::nullopt, std::nullopt, 1);
    return dal;
}

int dueRows(nuvro::data::TrDAL& dal, const QString& user) {
    auto reader = nuvro::alarms::readDueAlarms(dal, dal.dialect(), user, alarmbench::kNow);
    int rows = 0;
    while (reader->Read()) {
        rows += nuvro::alarms::composeAlarmMessage(*reader).isEmpty() ? 0 : 1;
    }
    reader->Dispose();
    return rows;
}

double timedCall(nuvro::data::TrDAL& dal, const QString& user) {
    QElapsedTimer t;
    t.start();
    dueRows(dal, user);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fputs("usage: server-due-alarm-bench EMBEDDED_INI SERVER_INI LABEL ACTS [CALLS]\n", stderr);
        return 2;
    }
    const QString label = QString::fromLocal8Bit(argv[3]);
    const int acts = std::atoi(argv[4]);
    const int calls = argc > 5 ? std::atoi(argv[5]) : 200;
    const qint64 budgetMs = (argc > 6 ? std::atoi(argv[6]) : 20) * qint64(1000);
    try {
        auto embedded = openWith(QString::fromLocal8Bit(argv[1]));
        auto server = openWith(QString::fromLocal8Bit(argv[2]));
        std::printf(
            "Due-alarm query, office of %d case actions, %s beside the embedded database, up to %d rounds\n",
            acts, qPrintable(label), calls);
        std::printf("  %-18s %24s %24s %22s\n", "", "server: median (p90)", "embedded: median (p90)",
                    "ratio (spread)");
        bool ok = true;
        for (const auto& [user, expected] :
             {std::pair{alarmbench::kUserWithTen, 10}, std::pair{alarmbench::kUserWithNone, 0}}) {
            // Also warms both sides' caches.
            const int onServer = dueRows(*server, user);
            const int onEmbedded = dueRows(*embedded, user);
            if (onServer != expected || onEmbedded != expected) {
                std::fprintf(stderr, "%s: %d due on the server, %d embedded, %d expected\n", qPrintable(user),
                             onServer, onEmbedded, expected);
                ok = false;
                continue;
            }
            std::vector<double> s, e, ratio;
            QElapsedTimer spent;
            spent.start();
            for (int i = 0; i < calls && (i < 5 || spent.elapsed() < budgetMs); ++i) {
                double a = 0, b = 0;
                if (i % 2 == 0) {
                    a = timedCall(*server, user);
                    b = timedCall(*embedded, user);
                } else {
                    b = timedCall(*embedded, user);
                    a = timedCall(*server, user);
                }
                s.push_back(a);
                e.push_back(b);
                ratio.push_back(a / b);
            }
            std::printf("  %-18s %15.2f ms (%5.2f) %15.2f ms (%5.2f) %8.2fx (%.2f-%.2f)%s\n",
                        qPrintable(QStringLiteral("%1 (%2 due)").arg(user).arg(expected)), at(s, 0.5),
                        at(s, 0.9), at(e, 0.5), at(e, 0.9), at(ratio, 0.5), at(ratio, 0), at(ratio, 1),
                        at(s, 0.5) <= 5.0 ? "" : "  over the 5 ms target");
            // One line for bench/run.sh's table.
            std::printf(
                "row\tdue-alarm query on %s, %dM actions, %d due\t%.2f ms (p90 %.2f)\tembedded %.2f ms\t"
                "%.2fx (%.2f-%.2f)\t\t<=5 ms\n",
                qPrintable(label), acts / 1000000, expected, at(s, 0.5), at(s, 0.9), at(e, 0.5),
                at(ratio, 0.5), at(ratio, 0), at(ratio, 1));
        }
        server->Dispose();
        embedded->Dispose();
        return ok ? 0 : 1;
    } catch (const nuvro::Error& e) {
        std::fprintf(stderr, "server-due-alarm-bench: %s\n", e.what());
        return 1;
    }
}
