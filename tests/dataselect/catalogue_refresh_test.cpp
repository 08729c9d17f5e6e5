// The catalogue refresh the database module runs when it releases a company database: the released folder's
// catalogue row (a local row, the working copy of a shared row, or a member) takes the data's own facts.

#include "DselSandbox.h"

#include "database/fb/FbAttachment.h"
#include "database/fb/FbSqlScript.h"

#include <gtest/gtest.h>

namespace morvik::test {
namespace {

// A company database in `folder` with its basic settings.
void companyData(DselSandbox&, const std::string& folder, const std::string& shougou) {
    // The template company database is copied into the folder, and its settings row (ACCDEF1) and
    // version row (ACCVERSION) are written. These are the facts a release copies into the
    // catalogue.
    const std::string file = folder + "/tlvacc.fdb";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(companyFixture().templateFile(), file);
    // Write permission is added so that the copy can be attached and written even when the
    // template file is read-only.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    FbAttachment att;
    att.open(file, FbFixture::params());
    // Every test database gets the same values: code C001, data type 1, code type 2, year 12,
    // period from 2023-04-01, TANTOU 5, version 9.1.3. Only the company name differs, and the
    // expected rows below check exactly these values.
    SqlScript(att).runText("INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, SKANA, DATATYPE, CODETYPE, "
                           "NENDO, KISHU, KIMATU, "
                           "TANTOU, SITEN, BUMON, DATALOCK) VALUES (1, '', 'C001', '" +
                               shougou +
                               "', 'ｼｮｳｼﾞ', 1, 2, 12, DATE '2023-04-01', DATE '2024-03-31', 5, 0, 0, 0);"
                               "INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, 9, 1, 3);",
                           "test");
    att.detach();
}

void release(const std::string& folder) {
    // The folder must be connected before it can be released, and the catalogue refresh runs
    // during AccDatRelease.
    ASSERT_TRUE(DM().fnAccDatConnected({}, folder, false));
    DM().AccDatRelease(folder, false, true);
}

TEST(CatalogueRefresh, ReleasedDataUpdatesItsRow) {
    DselSandbox s;
    s.precreateRows(6);
    // The refresh is installed on the database module before any release. Without it, releases
    // would leave the catalogue untouched.
    InstallCatalogueRefresh(DM());
    s.exec("UPDATE DATALIST SET ENTTEXT='みなと' WHERE REC=1");
    companyData(s, s.work(1), "株式会社みなと");

    // A shared row worked on in its working copy; and a member of consolidated data.
    s.exec("UPDATE DATALIST SET ENTTEXT='共有', NETDRIVE=1, PASNAME='" + s.server() + "/sv0001' WHERE REC=6");
    companyData(s, s.work(6), "共有商事");
    s.exec("UPDATE DATALIST SET ENTTEXT='合算', GASSAN=1 WHERE REC=5");
    s.exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME, GASSAN) VALUES (5, 1, '分散', '" +
           s.work(5) + "/A', 10)");
    companyData(s, s.work(5) + "/A", "分散商事");

    release(s.work(1));
    release(s.work(6));
    release(s.work(5) + "/A");
    // Row 1 keeps its own name "みなと" and takes the data's facts, and its PASNAME now reads as
    // SysDir/0001. Row 6 was released through its working copy, yet it keeps its server path.
    EXPECT_EQ(
        s.rows("SELECT REC, ENTTEXT, SHOUGOU, DATACODE, NENDO, KISHU, DATATYPE, CODETYPE, TANTOU, VER_MAJOR, "
               "VER_MINOR1, VER_MINOR2, GASSAN, PASNAME FROM DATALIST WHERE REC IN (1, 6) ORDER BY REC"),
        (std::vector<std::vector<std::string>>{{"1", "みなと", "株式会社みなと", "C001", "12",
                                                "2023/04/01 00:00:00", "1", "2", "5", "9", "1", "3", "0",
                                                s.sysDir() + "/0001"},
                                               {"6", "共有", "共有商事", "C001", "12", "2023/04/01 00:00:00",
                                                "1", "2", "5", "9", "1", "3", "0", s.server() + "/sv0001"}}));
    // The member released from its folder below row 5 updates its CHILD_DATALIST row and keeps
    // GASSAN 10.
    EXPECT_EQ(s.rows("SELECT SHOUGOU, NENDO, GASSAN FROM CHILD_DATALIST"),
              (std::vector<std::vector<std::string>>{{"分散商事", "12", "10"}}));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

TEST(CatalogueRefresh, AFolderOutsideTheCatalogueChangesNothing) {
    DselSandbox s;
    s.precreateRows(2);
    InstallCatalogueRefresh(DM());
    // The folder matches no catalogue row, so the release must leave every SHOUGOU empty and show
    // no dialog.
    const std::string elsewhere = s.box.dir("elsewhere/0001");
    companyData(s, elsewhere, "よそ");
    release(elsewhere);
    EXPECT_EQ(s.column("SELECT SHOUGOU FROM DATALIST ORDER BY REC"), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(s.dialogs.messages().empty());
}

} // namespace
} // namespace morvik::test
