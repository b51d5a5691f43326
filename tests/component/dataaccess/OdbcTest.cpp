/*
 * Runs NuvroJumper and TrDAL over Qt's ODBC driver with an SQLite database beneath, and checks
 * that new keys, Hebrew text, NULLs and connect errors come through. SetUp builds office.db over
 * the embedded driver first and rewrites the settings file afterwards, so the components that the
 * tests create read the ODBC settings. The tests need an ODBC driver registered under the name
 * SQLite3.
 */
#include "OfficeFolder.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/dataaccess/TrDAL.h"

using namespace nuvro::data;

namespace {

// The office database named by an ODBC connection string: the SQLite ODBC driver
// (unixODBC) with the SQLite dialect, as a real office would name its SQL Server.
class OdbcTest : public OfficeFolder {
protected:
    void SetUp() override {
        OfficeFolder::SetUp();
        NuvroJumper embedded(path()); // creates office.db with the schema
        embedded.Init(true);
        ASSERT_FALSE(embedded.SilentDataConnectError());
        embedded.ExecuteNonQuery("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'רונית לוי')");
        // The double quotes keep the semicolons of the connection string inside the value, while
        // the unquoted " ; unixODBC" after the driver name is dropped as a remark.
        writeIni(("[Database]\nDriver=odbc ; unixODBC\nDatabase=\"DRIVER={SQLite3};Database=" +
                  file("office.db") + ";Timeout=10000\"\nDialect=SQLite\n")
                     .toUtf8());
    }
};

TEST_F(OdbcTest, EditableRecordsetAsksTheDatabaseForTheNewKey) {
    NuvroJumper jumper(path());
    jumper.Init(true);
    ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
    // Guards the rest of the test, which would also pass over the embedded driver if the settings
    // were ignored.
    EXPECT_EQ(jumper.database().driverName(), "QODBC");

    auto rs = jumper.ExecuteForEdit("SELECT * FROM tblCaseActEmails WHERE msgID=0");
    std::vector<int> ids;
    for (int i = 0; i < 2; ++i) {
        rs->AddNew();
        rs->Fields("msgTo").setValue(QString::fromUtf8("רונית לוי"));
        rs->Fields("msgBody").setValue(QVariant());
        rs->Fields("msgRead").setValue(qint16(0));
        rs->Update();
        // The key must be known right after Update, because the path stored by the second Update
        // is built from it.
        ids.push_back(rs->Fields("msgID").Value().toInt());
        rs->Fields("msgDocPath").setValue(QStringLiteral("%1.eml").arg(ids.back()));
        rs->Update();
    }
    EXPECT_GT(ids[0], 0);
    EXPECT_EQ(ids[1], ids[0] + 1);

    auto check = jumper.ExecuteNonQuery("SELECT * FROM tblCaseActEmails ORDER BY msgID");
    for (int id : ids) {
        ASSERT_FALSE(check->Eof());
        EXPECT_EQ(check->Fields("msgDocPath").Value().toString(), QStringLiteral("%1.eml").arg(id));
        EXPECT_EQ(check->Fields("msgTo").Value().toString(), QString::fromUtf8("רונית לוי"));
        EXPECT_TRUE(check->Fields("msgBody").Value().isNull());
        check->MoveNext();
    }
}

TEST_F(OdbcTest, ReaderReadsThroughTheSameConnectionString) {
    TrDAL dal(path());
    dal.ConnectionOpen();
    auto reader = dal.ExecuteReader("SELECT OwenrName FROM tblBankOwner");
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ((*reader)("OwenrName").toString(), QString::fromUtf8("רונית לוי"));
    // SetUp stored a single owner, so the second Read finds the end.
    EXPECT_FALSE(reader->Read());
}

TEST_F(OdbcTest, UnknownDriverIsAConnectErrorWithoutThePassword) {
    writeIni("[Database]\nDriver=odbc\nDatabase=DRIVER={No Such Driver};UID=dana;PWD=s3cret-pw\n");
    NuvroJumper jumper(path());
    jumper.Init(true);
    EXPECT_TRUE(jumper.SilentDataConnectError());
    EXPECT_TRUE(jumper.ConnectErrorText().contains("ODBC")) << jumper.ConnectErrorText().toStdString();
    // The connection string holds the password, so the error text must not repeat that string
    // whole.
    EXPECT_FALSE(jumper.ConnectErrorText().contains("s3cret-pw"));
}

} // namespace
