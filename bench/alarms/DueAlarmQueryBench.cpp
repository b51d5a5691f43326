// due-alarm-query-bench FOLDER [ACTS] [CALLS]
// The due-alarm query on an embedded office database of ACTS case actions (1,000,000 by default;
// made in FOLDER on the first run and kept), for a user with ten due alarms and a user with none.
// Prints the median and 90th percentile of CALLS calls (200 by default) of:
//   - the statement on an open reader connection, every row read and its message composed;
//   - the whole ShowDueAlarms routine (new component objects and connections, no windows).

#include "OfficeFixture.h"
#include "alarms/AlarmMessage.h"
#include "alarms/DueAlarms.h"
#include "common/Globals.h"
#include "platform/clock/Clock.h"
#include "platform/dataaccess/TrDAL.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Answers every showing() with false, so no alarm is reported as already on screen, and only
// counts the calls of open(). That count is what main compares with the number of alarms expected
// for the user.
struct CountingWindows : nuvro::alarms::AlarmWindows {
    int opened = 0;
    bool showing(qint32) const override { return false; }
    void open(qint32, const QString&, const QString&, const QString&, bool) override { ++opened; }
};

struct Figures {
    double median;
    double p90;
};

// Times each call on its own and sorts the results, so both figures are picks from the sorted
// list, not interpolated. With 200 calls the median is element 100 and the 90th percentile element
// 180, counted from zero. Needs at least one call, since an empty list has no element to pick.
template <typename F> Figures timed(int calls, F&& call) {
    std::vector<double> ms;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

// Counts the rows whose message is not empty, so composing the text is part of the timed work and
// cannot be skipped. The dialect is fixed to SQLite to match the driver main writes into the
// settings file.
int rowsOnOpenConnection(nuvro::data::TrDAL& dal, const QString& user) {
    auto reader = nuvro::alarms::readDueAlarms(dal, nuvro::data::Dialect::SQLite, user, alarmbench::kNow);
    int rows = 0;
    while (reader->Read()) {
        rows += nuvro::alarms::composeAlarmMessage(*reader).isEmpty() ? 0 : 1;
    }
    reader->Dispose();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: due-alarm-query-bench FOLDER [ACTS] [CALLS]\n", stderr);
        return 2;
    }
    const QDir folder(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    const int acts = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int calls = argc > 3 ? std::atoi(argv[3]) : 200;
    try {
        // The action count is part of the name, so runs with different sizes keep separate
        // databases in one folder.
        const QString db = folder.filePath(QStringLiteral("office-%1.db").arg(acts));
        if (!QFileInfo::exists(db)) {
            std::fprintf(stderr, "making an office of %d case actions...\n", acts);
            // Filled under a temporary name and renamed only once fillOffice has returned. When it
            // throws, the rename is skipped and the next run does not take a half-filled file for
            // a finished one.
            alarmbench::fillOffice(db + QStringLiteral(".part"), acts);
            QFile::rename(db + QStringLiteral(".part"), db);
        }
        QFile ini(folder.filePath(QStringLiteral("bench.ini")));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fputs("cannot write the settings file\n", stderr);
            return 1;
        }
        ini.write(QStringLiteral("[Database]\nDriver=sqlite\nDatabase=%1\n").arg(db).toUtf8());
        ini.close();
        // Must come before the first ConnectionOpen below, which finds the database through this
        // settings file.
        qputenv("ORV_NUVRO_JUMPER_INI", ini.fileName().toLocal8Bit());
        // showDueAlarms is given no time, so the installed clock has to stand at the moment the
        // fixture's dates were built around. The clock is installed by address and therefore has
        // to outlive the calls below.
        const nuvro::FixedClock clock(alarmbench::kNow);
        nuvro::Clock::install(&clock);

        std::printf("Due-alarm query, embedded office of %d case actions (%d with the alarm on), %d calls\n",
                    acts, acts / 100, calls);
        std::printf("  %-22s %26s %16s %26s\n", "", "statement: median (p90)", "vs 5 ms target",
                    "whole routine: median (p90)");
        // A wrong count does not stop the run: the figures are still printed and the exit status
        // becomes 1 at the end.
        bool ok = true;
        for (const auto& [user, expected] :
             {std::pair{alarmbench::kUserWithTen, 10}, std::pair{alarmbench::kUserWithNone, 0}}) {
            nuvro::data::TrDAL dal;
            dal.ConnectionOpen(std::nullopt, std::nullopt, 1);
            ok = ok && rowsOnOpenConnection(dal, user) == expected; // also warms the caches
            const Figures statement = timed(calls, [&] { rowsOnOpenConnection(dal, user); });
            dal.Dispose();

            // The routine takes no user argument; the global carries it.
            nuvro::globals().gUserName = user;
            CountingWindows windows;
            nuvro::alarms::showDueAlarms(windows);
            ok = ok && windows.opened == expected;
            const Figures routine = timed(calls, [&] {
                CountingWindows w;
                nuvro::alarms::showDueAlarms(w);
            });
            // The third figure is the median as a share of the 5 ms target: 2.5 ms prints 0.50,
            // and anything above 1.00 misses it.
            std::printf("  %-22s %14.2f ms (%5.2f) %16.2f %17.2f ms (%5.2f)\n",
                        qPrintable(QStringLiteral("%1 (%2 due)").arg(user).arg(expected)), statement.median,
                        statement.p90, statement.median / 5.0, routine.median, routine.p90);
            // One line for bench/run.sh's table.
            std::printf("row\tdue-alarm query, %dM actions, %d due\t%.2f ms (p90 %.2f)\t\t\t\t<=5 ms\n",
                        acts / 1000000, expected, statement.median, statement.p90);
        }
        if (!ok) {
            std::fputs("the query did not find the expected due alarms\n", stderr);
            return 1;
        }
    } catch (const nuvro::Error& e) {
        std::fprintf(stderr, "due-alarm-query-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
