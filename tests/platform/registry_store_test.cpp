/*
 * Tests RegistryStore, which reads an INI file whose section headers are backslash-separated key
 * paths. Key lookup ignores case and matches whole path parts. A key exists if any section lies at
 * or below it, and values are read only from the exact section named.
 */
#include "platform/RegistryStore.h"
#include "platform/Text.h"

#include "../support/ScopedEnv.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using morvik::test::TempDir;
using morvik::test::writeBytes;

namespace {

// The headers differ in case. The Settings section spells its parent "Zaimu09" while the parent's
// own section says "zaimu09", and Zaimu09Net's path is lower case except for its last part.
const std::string kStore =
    toCp932("[SOFTWARE\\Sorvane\\Brevant\\zaimu09]\r\nProduct=Brevant財務 9\r\nVersion=9.0.1\r\n"
            "[SOFTWARE\\Sorvane\\Brevant\\Zaimu09\\Settings]\r\nType=Pro\r\n"
            "[software\\sorvane\\brevant\\Zaimu09Net]\r\nVersion=9.2.0\r\n"
            "[SOFTWARE\\Sorvane\\Brevant\\Suitocho01]\r\nVersion=1.0.0\r\n");

} // namespace

TEST(RegistryStore, ListsSubKeysInFileOrderAndReadsValues) {
    TempDir dir;
    writeBytes(dir.file("registry.ini"), kStore);
    RegistryStore reg(dir.file("registry.ini"));

    EXPECT_TRUE(reg.keyExists("SOFTWARE\\Sorvane")); // exists because a key below it does
    // A trailing backslash and different case still find the key.
    EXPECT_TRUE(reg.keyExists("software\\SORVANE\\brevant\\"));
    EXPECT_FALSE(reg.keyExists("SOFTWARE\\Other"));
    EXPECT_FALSE(reg.keyExists("SOFTWARE\\Sorvane\\Brev")); // a part must match whole
    // Two sub-keys that contain "zaimu09", in file order, each once whatever its case.
    EXPECT_EQ(reg.subKeyNames("SOFTWARE\\Sorvane\\Brevant"),
              (std::vector<std::string>{"zaimu09", "Zaimu09Net", "Suitocho01"}));
    // Only direct children are listed. Settings is found under its parent even though the headers
    // spell that parent in different cases.
    EXPECT_EQ(reg.subKeyNames("SOFTWARE\\Sorvane\\Brevant\\Zaimu09"), std::vector<std::string>{"Settings"});
    EXPECT_TRUE(reg.subKeyNames("SOFTWARE\\Missing").empty());

    // Both the key and the value name are matched ignoring case, and the value comes back as the
    // text it was before the toCp932 conversion.
    EXPECT_EQ(reg.readString("SOFTWARE\\Sorvane\\Brevant\\ZAIMU09", "product"), "Brevant財務 9");
    EXPECT_EQ(reg.readString("SOFTWARE\\Sorvane\\Brevant\\Zaimu09Net", "Version"), "9.2.0");
    EXPECT_EQ(reg.readString("SOFTWARE\\Sorvane\\Brevant\\Zaimu09", "Type"), ""); // only in the sub-key
    EXPECT_EQ(reg.readString("SOFTWARE\\Sorvane\\Brevant\\Zaimu10", "Version"), "");
}

TEST(RegistryStore, MissingOrMalformedStoreIsAnEmptyRegistry) {
    TempDir dir;
    // The length 14 is given explicitly because the bytes start with a NUL, where the plain char*
    // constructor would stop. A folder carrying a file name is also read as an empty store.
    writeBytes(dir.file("garbage.ini"), std::string("\x00\xFF[[[\r\n=\x81\r\n]]\n", 14));
    std::filesystem::create_directory(dir.file("folder.ini"));
    for (const std::string& path :
         {dir.file("missing.ini"), dir.file("garbage.ini"), dir.file("folder.ini")}) {
        RegistryStore reg(path);
        EXPECT_FALSE(reg.keyExists("SOFTWARE")) << path;
        EXPECT_TRUE(reg.subKeyNames("").empty()) << path;
        EXPECT_EQ(reg.readString("SOFTWARE\\Sorvane", "Version"), "") << path;
    }
}

TEST(RegistryStore, DefaultPathFollowsTheEnvironment) {
    morvik::test::ScopedEnv env("MORVIK_REGISTRY", "/somewhere/registry.ini");
    // defaultPath reads MORVIK_REGISTRY on each call and falls back to a fixed path under /etc
    // when the variable is unset.
    EXPECT_EQ(RegistryStore::defaultPath(), "/somewhere/registry.ini");
    env.set("MORVIK_REGISTRY", std::nullopt);
    EXPECT_EQ(RegistryStore::defaultPath(), "/etc/morvik/registry.ini");
}
