/*
 * Feeds SQL texts to singleTableOf and checks that a plain SELECT from one table yields its name
 * without brackets or quotes, while joins, comma lists, DISTINCT, aggregates, GROUP BY, UNION and
 * a non-SELECT yield nothing.
 */
#include "platform/dataaccess/SingleTable.h"

#include <gtest/gtest.h>

using nuvro::data::singleTableOf;

namespace {

TEST(SingleTableTest, OnlyPlainRowsOfOneTableCanBeWrittenBack) {
    // A subquery's table does not count: tblCaseAct filtered through tblCaseActInvites still
    // yields tblCaseAct.
    const struct {
        const char* sql;
        const char* table; // nullptr: not updatable
    } cases[] = {
        {"SELECT * FROM tblCaseActEmails WHERE msgID=0", "tblCaseActEmails"},
        {"select msgID,\r\n msgFrom from [tbl Mail]\r\norder by msgID", "tbl Mail"},
        {"SELECT TOP 1 * FROM \"tblCase\"", "tblCase"},
        {"SELECT * FROM tblCase;", "tblCase"},
        {"SELECT * FROM tblCaseAct WHERE ActID IN (SELECT ActID FROM tblCaseActInvites)", "tblCaseAct"},
        {"SELECT OGPort FROM tblBankOwner INNER JOIN tblBankOwnerEmail ON tblBankOwner.Oid = "
         "tblBankOwnerEmail.Oid",
         nullptr},
        {"SELECT * FROM tblCase, tblCustomer", nullptr},
        {"SELECT DISTINCT Oname FROM tblCaseActInvites", nullptr},
        {"SELECT COUNT(*) FROM tblCase", nullptr},
        {"SELECT CaseID FROM tblCase GROUP BY CaseID", nullptr},
        {"SELECT 1 FROM tblCase UNION SELECT 2 FROM tblCustomer", nullptr},
        {"UPDATE tblCase SET CaseNum = 1", nullptr},
    };
    for (const auto& c : cases) {
        const auto table = singleTableOf(QString::fromUtf8(c.sql));
        if (c.table == nullptr) {
            EXPECT_FALSE(table.has_value()) << c.sql;
        } else {
            // The fallback text makes an empty result fail as a mismatch, where dereferencing the
            // optional would be undefined.
            EXPECT_EQ(table.value_or("<none>").toStdString(), c.table) << c.sql;
        }
    }
}

} // namespace
