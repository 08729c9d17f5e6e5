// The server selection's list of one share: shares side by side on one drive, and areas whose data cannot
// be read.

#include "DselSandbox.h"
#include "dataselect/ServerSelect.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace morvik::test {
namespace {

std::vector<std::string> pathsOf(const TServerSelect& select) {
    std::vector<std::string> out;
    for (const auto& row : select.Rows())
        out.push_back(row.PASNAME);
    return out;
}

TEST(ServerSelect, AShareThatCannotBeListedIsNamedInItsRefusal) {
    DselSandbox s;
    const std::string longName = s.server() + "/" + std::string(MaxShareBytes, 'x');
    const std::string odd = s.server() + "/共有\xF0\x9F\x93\x81"; // a character without a Shift_JIS form
    const std::string fine = s.server() + "/it's_100%";
    for (const std::string& f : {longName, odd, fine})
        fs::create_directories(f);
    struct Case {
        std::string folder;
        std::string text;
    };
    for (const Case& c :
         {Case{"  ", MsgServerFolderBlank},
          Case{s.server() + "/gone", FormatServerText(MsgServerFolderMissing, s.server() + "/gone")},
          Case{"server/share", FormatServerText(MsgServerFolderMissing, "server/share")},
          Case{longName, FormatServerText(MsgServerFolderTooLong, longName)},
          Case{odd, FormatServerText(MsgServerFolderBadName, odd)}, Case{fine + "/", ""}})
        EXPECT_EQ(TServerSelect::ShareProblem(c.folder), c.text) << c.folder;
}

TEST(ServerSelect, SharesOnOneDriveEachListTheirOwnAreas) {
    // Neither share is a mapped drive: the list files both under the same drive letter.
    DselSandbox s;
    const std::string kyoyu = s.server() + "/kyoyu", keiri = s.server() + "/keiri";
    fs::create_directories(kyoyu + "/sv0001");
    fs::create_directories(keiri + "/sv0001");
    fs::create_directories(keiri + "/sv0002");

    TServerSelect select;
    ASSERT_TRUE(select.Load(kyoyu, false));
    EXPECT_EQ(pathsOf(select), std::vector<std::string>{kyoyu + "/sv0001"});
    ASSERT_TRUE(select.Load(keiri + "/", false));
    EXPECT_EQ(pathsOf(select), (std::vector<std::string>{keiri + "/sv0001", keiri + "/sv0002"}));
    // The second share's rebuild emptied the drive's list; the first is read from its folders again.
    ASSERT_TRUE(select.Load(kyoyu, false));
    EXPECT_EQ(pathsOf(select), std::vector<std::string>{kyoyu + "/sv0001"});
    EXPECT_EQ(select.NextAreaPath(kyoyu), kyoyu + "/sv0002");
}

TEST(ServerSelect, DataWhoseInformationNamesNothingStaysListedAsAnEmptyArea) {
    DselSandbox s;
    TDataInfomationRec nameless;
    s.dataFolder(s.server() + "/sv0001", nameless);
    TDataInfomationRec damaged = DselSandbox::info("", "破損商事");
    damaged.Status = 10;
    s.dataFolder(s.server() + "/sv0002", damaged);

    TServerSelect select;
    ASSERT_TRUE(select.Load(s.server(), false));
    ASSERT_EQ(select.Rows().size(), 2u);
    EXPECT_EQ(select.Rows()[0].ENTTEXT, EmptyAreaName);
    EXPECT_EQ(select.Rows()[1].ENTTEXT, "破損商事");
    EXPECT_EQ(select.Rows()[1].DATA_STATUS, 1);
    EXPECT_EQ(select.ChoiceProblem(select.Rows()[1]),
              FormatServerText(MsgServerAreaDamaged, s.server() + "/sv0002"));
    EXPECT_EQ(select.ChoiceProblem(select.Rows()[0]), "");
}

} // namespace
} // namespace morvik::test
