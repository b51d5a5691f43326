/*
 * Checks TrDAL and its forward-only reader against rows that a NuvroJumper stored beforehand. Both
 * find the database through the same settings file, here in a subfolder with a space in its name.
 * ConnectionOpen has to come before ExecuteReader, and Read before the first column is asked for.
 */
#include "OfficeFolder.h"
#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/dataaccess/TrDAL.h"
#include "platform/error/Error.h"

using namespace nuvro;
using namespace nuvro::data;

namespace {

class ReaderTest : public OfficeFolder {
protected:
    void SetUp() override {
        OfficeFolder::SetUp();
        writeIni("[Database]\nDatabase=db/the office.db ; a folder of its own\n");
        // The folder must exist before Init, which reports a missing one as a connect error
        // instead of creating it.
        QDir(path()).mkdir("db");
        NuvroJumper jumper(path());
        jumper.Init(true);
        ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
        jumper.ExecuteNonQuery("INSERT INTO tblCustomer (CustomerID, Lname, Pname) VALUES "
                               "(1, 'כהן', 'אבי'), (2, 'לוי', NULL), (3, 'x', 'y')");
    }

    // Gives the number of a thrown Error, or 0 when the action returns normally.
    static qint32 errorNumberOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    }
};

TEST_F(ReaderTest, ReadsForwardWithNullsOverTheComponentsOwnSettings) {
    TrDAL dal(path());
    dal.ConnectionOpen({}, {}, 1);
    // In SQL, joining text with NULL gives NULL, so Cname is "כהן אבי" for row 1 and NULL for row
    // 2, whose Pname is NULL.
    auto reader =
        dal.ExecuteReader("SELECT CustomerID, Lname || ' ' || Pname AS Cname, Pname FROM tblCustomer "
                          "WHERE CustomerID < 3 ORDER BY CustomerID",
                          {}, true);
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ((*reader)("CustomerID").toInt(), 1);
    EXPECT_EQ((*reader)("cname").toString(), QString::fromUtf8("כהן אבי"));
    ASSERT_TRUE(reader->Read());
    EXPECT_TRUE((*reader)("Cname").isNull());
    // NULL arrives as an invalid QVariant, not as an empty string.
    EXPECT_FALSE((*reader)("Cname").isValid());
    EXPECT_TRUE((*reader)("Pname").isNull());
    EXPECT_EQ(errorNumberOf([&] { (*reader)("NoSuchColumn"); }), adoerr::ItemNotFound);
    EXPECT_FALSE(reader->Read());
    // Once Read has returned false there is no current row, even for a column that exists.
    EXPECT_EQ(errorNumberOf([&] { (*reader)("Pname"); }), adoerr::NoCurrentRecord);
    reader->Dispose();
    dal.Dispose();
}

TEST_F(ReaderTest, ReaderOutlivesTheDisposedReaderObject) {
    auto dal = std::make_unique<TrDAL>(path());
    dal->ConnectionOpen();
    auto reader = dal->ExecuteReader("SELECT COUNT(*) AS n FROM tblCustomer");
    // The reader must keep the connection alive by itself: its first Read comes after the TrDAL is
    // both disposed and destroyed.
    dal->Dispose();
    dal.reset();
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ((*reader)("n").toInt(), 3);
}

TEST_F(ReaderTest, FailuresReachTheCaller) {
    TrDAL dal(path());
    // No connection has been opened yet, so even a valid query is refused.
    EXPECT_EQ(errorNumberOf([&] { dal.ExecuteReader("SELECT 1"); }), adoerr::ObjectClosed);
    dal.ConnectionOpen();
    EXPECT_EQ(errorNumberOf([&] { dal.ExecuteReader("SELECT nothing FROM tblNothing"); }),
              errnum::DatabaseError);

    writeIni("[Database]\nDriver=carrier-pigeon\n");
    TrDAL broken(path());
    // ConnectionOpen throws on bad settings, whereas NuvroJumper's Init records the failure for
    // the caller to ask about.
    EXPECT_NE(errorNumberOf([&] { broken.ConnectionOpen(); }), 0);
}

} // namespace
