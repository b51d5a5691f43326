#pragma once

#include "platform/dataaccess/Settings.h"

#include <QDateTime>
#include <QString>

namespace nuvro::data {

// What filling the demo office did.
struct DemoOffice {
    bool filled = false; // false: the database already held users and was left alone
    int users = 0;
    int customers = 0;
    int cases = 0;
    int actionKinds = 0;
    int actions = 0;
    int invitees = 0;
    int mailAccounts = 0;
};

// The demo user of the README: three alarms due at `now`, two later ones.
inline constexpr const char* kDemoUser = "dana";

// Creates the office database at dbPath with the schema where it is missing and, only when
// it holds no users yet, fills it with a believable office around `now`: users (the Latin
// demo user and Hebrew ones), customers, cases, action kinds, due, future, done and silenced
// alarms, invitees, and mail accounts on 127.0.0.1. Filling is one transaction, so runs that
// start together fill once. Throws nuvro::Error when the database cannot be opened or written.
DemoOffice createDemoOffice(const QString& dbPath, const QDateTime& now);
// The same in the office database the settings name (a database server's office schema is the
// office's own and must be there).
DemoOffice createDemoOffice(const Settings& settings, const QDateTime& now);

// One line that says what was done, for the demo-data command.
QString describe(const DemoOffice& office, const QString& dbPath);

} // namespace nuvro::data
