// The catalogue's own procedures as the program calls them: the login check with its outcomes, the stored
// password form, the event log and the numbering of new catalogue rows.
#include "../support/FbFixture.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik {
namespace {

using test::FbFixture;

// The steps run in order in one transaction, and later ones depend on rows and logins left by
// earlier ones.
struct Step {
    const char* sql;
    const char* expected; // the row's values joined by "|"; nullptr for a statement without a result
};

TEST(CatalogueProcedures, LoginEventsAndRowNumberingAnswerAsTheProgramExpects) {
    test::TempDir dir;
    FbAttachment db;
    // Each run opens a fresh copy of the catalogue fixture in a temporary folder.
    db.open(test::catalogueFixture().freshCopy(dir), FbFixture::params());
    FbTransaction t(db, {FbTpbItem::read_committed, FbTpbItem::rec_version, FbTpbItem::nowait});
    t.begin();
    // The stored password of operator 10 is a hash. A password in the wrong letter case, or an
    // unknown operator, answers −1. A good login answers 0 with login code and job level, and
    // lists the operator as 10000·10000 + 10 = 100000010. The same operator from another PC
    // answers −3. The full code 100000011 is accepted with an empty password for an operator who
    // has none. After ATTACHMENT_ID is set to −1, another PC gets 1. SP_DATALIST_INSERT numbers
    // 120 rows from 1, each named by the folder and a four-digit number, and adds none a second
    // time.
    const Step steps[] = {
        {"INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, 10, '山田太郎', "
         "9, "
         "'secret')",
         nullptr},
        {"INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 11, '佐藤', 1)", nullptr},
        {"INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, 12, '鈴木', 2, "
         "'パス')",
         nullptr},
        {"SELECT IIF(PASSWORD_IS_HASH(PASWORD), 1, 0) FROM OPERATOR WHERE OPCODE = 10", "1"},
        {"SELECT NUM FROM LOGONUSERTEST('PC1', 10000, 10, 2, 'Secret')", "-1"},
        {"SELECT NUM FROM LOGONUSERTEST('PC1', 10000, 99, 2, 'secret')", "-1"},
        {"SELECT NUM, LOGINCODE, JOBLEVEL FROM LOGONUSERTEST('PC1', 10000, 10, 2, 'secret')", "0|10|9"},
        {"SELECT OPCODE, PCNAME FROM LOGONUSERLIST", "100000010|PC1"},
        {"SELECT NUM FROM LOGONUSERTEST('PC2', 10000, 10, 2, 'secret')", "-3"},
        {"SELECT NUM, LOGINCODE FROM LOGONUSERTEST('PC1', 10000, 100000011, 2, '')", "0|11"},
        {"SELECT NUM FROM LOGONUSERTEST('PC1', 10000, 12, 2, 'パス')", "0"},
        {"UPDATE LOGONUSERLIST SET ATTACHMENT_ID = -1 WHERE OPCODE = 100000010", nullptr},
        {"SELECT NUM FROM LOGONUSERTEST('PC3', 10000, 10, 2, 'secret')", "1"},
        {"EXECUTE PROCEDURE SP_SETEVENT(1, 100000010, 'ログイン')", nullptr},
        {"SELECT EVENTNO, TXT FROM EVENTLOG", "1|ログイン"},
        {"SELECT COUNT(*) FROM SP_DATALIST_INSERT(0, 'C:\\SYS\\DATA', 120)", "120"},
        {"SELECT MIN(REC), MAX(REC), COUNT(*) FROM DATALIST", "1|120|120"},
        {"SELECT PASNAME FROM DATALIST WHERE REC = 7", "C:\\SYS\\DATA\\0007"},
        {"SELECT COUNT(*) FROM SP_DATALIST_INSERT(0, 'C:\\SYS\\DATA', 120)", "0"},
    };
    for (const Step& step : steps) {
        FbQuery q(t);
        q.setSql(step.sql);
        // Statements with no expected row are only executed; the rest must yield a row whose
        // fields, read as text, are joined with "|".
        if (!step.expected) {
            q.execute();
            continue;
        }
        q.open();
        ASSERT_TRUE(q.next()) << step.sql;
        std::string row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row += (i ? "|" : "") + q.asText(i);
        EXPECT_EQ(row, step.expected) << step.sql;
        q.close();
    }
    // Rolling back leaves none of the steps' changes in the copy.
    t.rollback();
    db.detach();
}

} // namespace
} // namespace morvik
