// Who may use the catalogue and the company databases: the product's role, granted to the product's user,
// and nobody through PUBLIC (on a server shared with other software every user would otherwise read the
// books and call the file procedures, which act on the server's files).

#include "FbFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

struct GrantCase {
    const char* name;
    const test::FbFixture& (*fixture)();
};

class DatabaseGrants : public ::testing::TestWithParam<GrantCase> {};

TEST_P(DatabaseGrants, GoToTheProductRoleAndNeverToPublic) {
    test::TempDir dir;
    const std::string db = GetParam().fixture().freshCopy(dir);
    // The engine's own tables are readable by everyone; nothing of the product is.
    EXPECT_EQ(test::queryText(db, "SELECT LIST(DISTINCT TRIM(RDB$RELATION_NAME)) FROM RDB$USER_PRIVILEGES "
                                  "WHERE RDB$USER = 'PUBLIC' AND RDB$RELATION_NAME NOT STARTING WITH 'RDB$' "
                                  "AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' "
                                  "AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$'"),
              "");
    // Every table of the product can be read through the role.
    EXPECT_EQ(
        test::queryText(db, "SELECT COUNT(*) FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                            "AND R.RDB$VIEW_BLR IS NULL AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P "
                            "WHERE P.RDB$USER = 'MORVIK_APP' AND P.RDB$USER_TYPE = 13 "
                            "AND P.RDB$RELATION_NAME = R.RDB$RELATION_NAME AND P.RDB$PRIVILEGE = 'S')"),
        "0");
    EXPECT_EQ(test::queryText(db, "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'TOLVAN' "
                                  "AND RDB$RELATION_NAME = 'MORVIK_APP' AND RDB$PRIVILEGE = 'M'"),
              "1");
}

const test::FbFixture& catalogue() {
    return test::catalogueFixture();
}
const test::FbFixture& company() {
    return test::companyFixture();
}

INSTANTIATE_TEST_SUITE_P(Templates, DatabaseGrants,
                         ::testing::Values(GrantCase{"catalogue", catalogue}, GrantCase{"company", company}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseGrants, FileProceduresAreExecutedThroughTheRoleAlone) {
    test::TempDir dir;
    const std::string db = test::catalogueFixture().freshCopy(dir);
    const std::string owner = test::queryText(
        db, "SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OPERATOR'");
    for (const char* procedure : {"FILEOPERATION", "DIRECTORYTEST", "LONGTOSHORTFILENAME", "DATABASEINUSE"})
        EXPECT_EQ(test::queryText(db, "SELECT LIST(TRIM(RDB$USER), ',') FROM RDB$USER_PRIVILEGES "
                                      "WHERE RDB$RELATION_NAME = '" +
                                          std::string(procedure) +
                                          "' AND RDB$PRIVILEGE = 'X' AND RDB$USER <> '" + owner + "'"),
                  "MORVIK_APP")
            << procedure;
}

} // namespace
} // namespace morvik
