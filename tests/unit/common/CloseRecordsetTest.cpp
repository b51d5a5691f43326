/*
 * Checks that CloseRecordset closes an open recordset and resets the caller's pointer, but leaves
 * a closed recordset or a null pointer as it was. The fixture opens a database in a temporary
 * folder and adds two owners for the queries to read.
 */
#include "common/CloseRecordset.h"

#include "platform/dataaccess/NuvroJumper.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

// Recordsets of a real embedded office database.
class CloseRecordsetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        jumper.Init(true);
        ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
        jumper.ExecuteNonQuery(
            QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'dana')"));
        jumper.ExecuteNonQuery(QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (2, 'avi')"));
    }
    // Must stay above jumper: members are built in this order and destroyed in reverse, so the
    // folder exists before the database opens and outlives it.
    QTemporaryDir dir;
    data::NuvroJumper jumper{dir.path()};
};

TEST_F(CloseRecordsetTest, ClosesAnOpenRecordsetAndClearsTheReference) {
    for (const char* where : {"", " WHERE Oid = 0"}) { // rows left to read, and none at all
        SCOPED_TRACE(where);
        auto rs = jumper.ExecuteForEdit(QStringLiteral("SELECT Oid, OwenrName FROM tblBankOwner") + where);
        ASSERT_EQ(rs->State(), 1);
        // Steps forward only if there is a row, so the first close happens part way through
        // reading.
        if (!rs->Eof()) {
            rs->MoveNext();
        }
        CloseRecordset(rs);
        EXPECT_EQ(rs, nullptr);
    }
}

TEST_F(CloseRecordsetTest, LeavesAClosedRecordsetSetAndANullOneAlone) {
    auto rs = jumper.ExecuteNonQuery(QStringLiteral("SELECT Oid FROM tblBankOwner"));
    rs->Close();
    CloseRecordset(rs);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->State(), 0);

    std::unique_ptr<data::Recordset> none;
    CloseRecordset(none);
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace nuvro
