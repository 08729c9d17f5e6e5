/*
 * Tests the product version list, built from fixed edition entries plus the installed-product
 * sections of an INI registry store that MORVIK_REGISTRY names. The fixture rewrites that store in
 * CP932 before each test and unsets the variable afterwards, and each Build call reads the store
 * again. The tests cover lookup by index and by label, with empty or -1 results out of range, and
 * edition labels that fall back to "major.minor". They also cover OemKind 1 dropping the fixed
 * entries, and sorting that keeps FirstLabel first.
 */
#include "database/records/uAccClasses.h"

#include "../support/TempDir.h"
#include "platform/Text.h"
#include "settings/AppInfo.h"
#include "settings/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace morvik;
using morvik::test::TempDir;
using morvik::test::writeBytes;

namespace {

class VersionList : public ::testing::Test {
protected:
    void SetUp() override {
        AppInfo().RegKey = "SOFTWARE\\Sorvane";
        AppInfo().ZaimuRegKey = "BrevantZaimu";
        Env().OemKind = 0;
        registryPath = dir.file("registry.ini");
        setenv("MORVIK_REGISTRY", registryPath.c_str(), 1);
        // Of these sections only 12版 and 15版 reach the default list; the lowercase key's label
        // shows up in EditionWithoutFixedEntries, where the fixed entries are off.
        writeBytes(
            registryPath,
            platform::toCp932("[SOFTWARE\\Sorvane\\BrevantZaimu12]\r\nVersion=4.0.0\r\nType=12版\r\n"
                              "[SOFTWARE\\Sorvane\\brevantzaimu10]\r\nVersion=2.0.1\r\nType=別の10版\r\n"
                              "[SOFTWARE\\Sorvane\\OtherProduct]\r\nVersion=7.0.0\r\nType=他製品\r\n"
                              "[SOFTWARE\\Sorvane\\BrevantZaimuBeta]\r\nVersion=5.1\r\nType=ベータ\r\n"
                              "[SOFTWARE\\Sorvane\\BrevantZaimu13]\r\nVersion=x.1.0\r\nType=壊れ\r\n"
                              "[SOFTWARE\\Sorvane\\BrevantZaimu15]\r\nVersion=7.2.0\r\nType=15版\r\n"));
    }
    void TearDown() override { unsetenv("MORVIK_REGISTRY"); }

    TempDir dir;
    std::string registryPath;
};

TEST_F(VersionList, BuildsFixedEntriesAndInstalledProducts) {
    TSeihinVersionList list;
    list.Build(false);
    EXPECT_EQ(list.Labels(), (std::vector<std::string>{"09版", "10版", "11版", "12版", "15版"}));
    // The key keeps only major and minor: 4.0.0 gives 4.0.
    EXPECT_EQ(list.VersionKey(3), "4.0");
    EXPECT_EQ(list.VersionKey(4), "7.2");
    EXPECT_EQ(list.VersionKey(5), "");
    EXPECT_EQ(list.VersionKey(-1), "");
    EXPECT_EQ(list.Label(5), "");
    EXPECT_EQ(list.IndexOfLabel("11版"), 2);
    EXPECT_EQ(list.IndexOfLabel("他製品"), -1);
}

TEST_F(VersionList, EditionLabelOfADataVersion) {
    TDataInfomation info; // builds its list over the installation's registry store
    struct Case {
        int major, minor;
        const char* label;
    };
    const Case cases[] = {
        {0, 5, "評価版"}, {2, 0, "10版"}, {1, 0, "09版"}, {4, 0, "12版"},
        {7, 2, "15版"},   {2, 1, "2.1"},  {0, 0, "0.0"},  {9, 0, "9.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(info.EditionLabel(c.major, c.minor), c.label) << c.major << "." << c.minor;
}

TEST_F(VersionList, EditionWithoutFixedEntries) {
    // OemKind 1 leaves out the fixed entries, so 1.0 falls back to its number.
    Env().OemKind = 1;
    TSeihinVersionList list;
    list.Build(false);
    EXPECT_EQ(list.EditionLabel(2, 0), "別の10版"); // the installed product now names 2.0
    EXPECT_EQ(list.EditionLabel(1, 0), "1.0");
    // Rebuilding over an empty store leaves no entries from the earlier build.
    writeBytes(registryPath, "");
    list.Build(false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.EditionLabel(2, 0), "2.0");
}

TEST_F(VersionList, SortKeepsTheFirstLabelFirst) {
    TSeihinVersionList list;
    list.FirstLabel = "すべて";
    // GenerationCount 5 adds 13版, which the default build leaves out; Build(true) orders newest
    // first, and Sort(false) reorders oldest first.
    list.GenerationCount = 5;
    list.Build(true);
    EXPECT_EQ(list.Labels(),
              (std::vector<std::string>{"すべて", "15版", "13版", "12版", "11版", "10版", "09版"}));
    EXPECT_EQ(list.VersionKey(0), ""); // the first entry is (0, 0)
    list.Sort(false);
    EXPECT_EQ(list.Labels(),
              (std::vector<std::string>{"すべて", "09版", "10版", "11版", "12版", "13版", "15版"}));
}

} // namespace
