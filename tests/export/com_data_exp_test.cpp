/*
 * Tests the shared exporter base through PlainExport, whose data step does nothing, inside the
 * fixture's temporary installation. The tests cover the identity fields filled at construction,
 * the function id taken from the launch parameter, and how the RENKETUNOUZEI_G section of
 * Morvik.ini is read at construction and written back at destruction. They also cover the lookup
 * of the installed product in the registry store and the error type that exporters raise. Each
 * TEST_F gets a fresh fixture, so the environment points into a new folder, and tests that read
 * the ini back do so only after the exporter's scope has ended.
 */
#include "ExportFixture.h"

#include "platform/IniFile.h"
#include "platform/Text.h"

#include <filesystem>
#include <memory>

using namespace morvik;
using namespace morvik::test;

namespace {

// Morvik.ini as the Windows products write it: code page 932, CRLF.
const std::string kLinkIni = platform::toCp932(
    "[OTHER_LINK]\r\nEXPORTFILE=C:\\other.xml\r\n"
    "\r\n"
    "[RENKETUNOUZEI_G]\r\nDATA=remembered data\r\nKOMONSAKI=株式会社ＡＢＣ\r\nEXPORTFILE=/home/u/remembered.xml\r\n"
    "\r\n"
    "[LAST]\r\nKey=Value\r\n");

using ExporterBase = ExportInstallation;

} // namespace

// The fixture never creates the ini folder, so its existence afterwards shows that construction
// makes it. FDataDir is the common application data folder plus AppInfo().HomeDir, and FIniDir is
// the ini folder beneath it.
TEST_F(ExporterBase, ConstructionFillsTheIdentityAndCreatesTheIniFolder) {
    PlainExport e("ignored.exe", 0, "");
    EXPECT_EQ(e.FLinkKind, "RC_G");
    EXPECT_EQ(e.FGyoumuPrefix, "RC25");
    EXPECT_EQ(e.FSystemVersion, 1);
    EXPECT_EQ(e.FConnectedProgramVer, "9.0.0");
    EXPECT_EQ(e.FMinVersion, "9.0.0");
    EXPECT_EQ(e.FProductName, "連結納税のMorvik（減価償却）");
    EXPECT_EQ(e.FTitle, "連結納税のMorvik（平成25年度版 以降） from （減価償却）");
    EXPECT_EQ(e.FDataClass, 1);
    EXPECT_EQ(e.FDataVer, "9.0");
    EXPECT_EQ(e.FDataVerMajor, "9");
    EXPECT_EQ(e.FSime, 99);
    EXPECT_EQ(e.FKishu, 0);
    EXPECT_EQ(e.FDataDir, tmp_.file("appdata") + "/Brevant");
    EXPECT_EQ(e.FIniDir, iniDir());
    EXPECT_TRUE(std::filesystem::is_directory(iniDir()));
    EXPECT_FALSE(e.FExeName.empty());
}

TEST_F(ExporterBase, FunctionIdIsTheLaunchParameterOrOne) {
    struct Case {
        // Only 0 is mapped, to 1; the values 1, 12 and the negative -5 pass through unchanged, so
        // the launch parameter has no range check.
        int launch, functionId;
    } cases[] = {{0, 1}, {12, 12}, {1, 1}, {-5, -5}};
    for (const auto& c : cases) {
        PlainExport e("", c.launch, "/cmd/out.xml");
        EXPECT_EQ(e.FFunctionId, c.functionId) << c.launch;
    }
}

TEST_F(ExporterBase, StartedDirectlyTheRememberedTargetReplacesTheArgument) {
    writeBytes(linkIni(), kLinkIni);
    {
        // Launch 0 is a direct start, so the EXPORTFILE remembered in RENKETUNOUZEI_G replaces
        // /cmd/out.xml. KOMONSAKI and DATA are loaded from the same section.
        PlainExport e("", 0, "/cmd/out.xml");
        EXPECT_EQ(e.FExportFile, "/home/u/remembered.xml");
        EXPECT_EQ(e.FKomonsakiName, "株式会社ＡＢＣ");
        EXPECT_EQ(e.FIniData, "remembered data");
        e.FKomonsakiName = "有限会社　新";
        e.FExportFile = "/home/u/new.xml";
    }
    // The ini is read only after the block closes, because destruction writes the fields back. The
    // new target and company name are saved, and DATA is kept.
    platform::IniFile ini(linkIni());
    EXPECT_EQ(ini.readString("RENKETUNOUZEI_G", "EXPORTFILE"), "/home/u/new.xml");
    EXPECT_EQ(ini.readString("RENKETUNOUZEI_G", "KOMONSAKI"), "有限会社　新");
    EXPECT_EQ(ini.readString("RENKETUNOUZEI_G", "DATA"), "remembered data");
    // Other sections stay byte for byte.
    std::string bytes = readBytes(linkIni());
    // An rfind at position 0 is a prefix test: the first section must still open the file with its
    // CRLF line ends, so the rewrite touches only the exporter's own section.
    EXPECT_EQ(bytes.rfind("[OTHER_LINK]\r\nEXPORTFILE=C:\\other.xml\r\n", 0), 0u);
    EXPECT_NE(bytes.find("[LAST]\r\nKey=Value\r\n"), std::string::npos);
}

TEST_F(ExporterBase, LaunchedTheCommandLineTargetStaysAndTheRememberedOneIsLeftAlone) {
    writeBytes(linkIni(), kLinkIni);
    {
        // With launch parameter 32769, the command-line target is kept even though a remembered
        // one exists, while the company name is still loaded from the ini.
        PlainExport e("", 32769, "/cmd/out.xml");
        EXPECT_EQ(e.FExportFile, "/cmd/out.xml");
        EXPECT_EQ(e.FKomonsakiName, "株式会社ＡＢＣ");
        e.FKomonsakiName = "新";
        e.FExportFile = "/cmd/changed.xml";
    }
    platform::IniFile ini(linkIni());
    // On this launched run the changed target is not saved and the remembered EXPORTFILE stays,
    // yet the new KOMONSAKI is written.
    EXPECT_EQ(ini.readString("RENKETUNOUZEI_G", "EXPORTFILE"), "/home/u/remembered.xml");
    EXPECT_EQ(ini.readString("RENKETUNOUZEI_G", "KOMONSAKI"), "新");
}

TEST_F(ExporterBase, ProgramEndAlwaysWritesDataAndCompanyNameEvenWithoutAFile) {
    { PlainExport e("", 7, "/cmd/out.xml"); }
    platform::IniFile ini(linkIni());
    EXPECT_TRUE(ini.valueExists("RENKETUNOUZEI_G", "DATA"));
    EXPECT_TRUE(ini.valueExists("RENKETUNOUZEI_G", "KOMONSAKI"));
    EXPECT_FALSE(ini.valueExists("RENKETUNOUZEI_G", "EXPORTFILE"));

    { PlainExport e("", 0, ""); }
    platform::IniFile again(linkIni());
    EXPECT_TRUE(again.valueExists("RENKETUNOUZEI_G", "EXPORTFILE"));
}

TEST_F(ExporterBase, DestructionDoesNotThrowWhenTheSettingsCannotBeWritten) {
    auto e = std::make_unique<PlainExport>("", 0, "");
    // Replacing the appdata folder with a plain file makes the ini path unwritable. An explicit
    // SaveLinkSettings then throws, and the destructor, which saves as well, must not let that
    // error out.
    std::filesystem::remove_all(tmp_.file("appdata"));
    writeBytes(tmp_.file("appdata"), "a file where the folder was");
    EXPECT_THROW(e->SaveLinkSettings(), std::exception);
    EXPECT_NO_THROW(e.reset());
}

// The lookup searches the sub-keys of AppInfo().RegKey whose names contain ZaimuRegKey plus the
// two-digit version, ignoring case, and takes the last match in file order. A match without the
// wanted value gives an empty string.
TEST_F(ExporterBase, InstalledProductLookupWalksMatchingSubKeysFromTheLast) {
    struct Case {
        const char* name;
        std::string registry;
        std::string product, version;
    } cases[] = {
        {"later of two matches wins",
         "[SOFTWARE\\Sorvane\\BrevantZaimu09]\r\nProduct=First\r\nVersion=9.0.1\r\n"
         "[SOFTWARE\\Sorvane\\BrevantZaimu09Pro]\r\nProduct=Second\r\nVersion=9.2.0\r\n",
         "Second", "9.2.0"},
        {"a name containing the pattern matches, case ignored",
         "[SOFTWARE\\Sorvane\\XBREVANTZAIMU09Y]\r\nProduct=Contained\r\nVersion=9.1.0\r\n"
         "[SOFTWARE\\Sorvane\\BrevantZaimu08]\r\nProduct=Old\r\nVersion=8.9.9\r\n",
         "Contained", "9.1.0"},
        {"no sub-key with the version", "[SOFTWARE\\Sorvane\\BrevantZaimu08]\r\nProduct=Old\r\n", "", ""},
        {"missing base key", "[SOFTWARE\\Elsewhere\\BrevantZaimu09]\r\nProduct=X\r\n", "", ""},
        {"a matching key without the values", "[SOFTWARE\\Sorvane\\BrevantZaimu09]\r\nOther=1\r\n", "", ""},
        {"no registry at all", "", "", ""},
    };
    for (const auto& c : cases) {
        // An empty registry text means deleting the store file, so the last case runs with no
        // store at all. Every other case overwrites the store before a new exporter is built.
        if (c.registry.empty())
            std::filesystem::remove(tmp_.file("registry.ini"));
        else
            writeRegistry(c.registry);
        PlainExport e("", 1, "");
        // FProgramName and FProgramVer are filled during construction by the version 9 lookup, so
        // they agree with the explicit call for 9.
        EXPECT_EQ(e.FProgramName, c.product) << c.name;
        EXPECT_EQ(e.FProgramVer, c.version) << c.name;
        EXPECT_EQ(e.ReadInstalledProductValue(9, "Product"), c.product) << c.name;
    }
}

TEST_F(ExporterBase, InstalledProductVersionNumberIsTwoDigits) {
    writeRegistry("[SOFTWARE\\Sorvane\\BrevantZaimu10]\r\nProduct=Ten\r\n"
                  "[SOFTWARE\\Sorvane\\BrevantZaimu09]\r\nProduct=Nine\r\n");
    PlainExport e("", 1, "");
    // The version 9 must be searched as 09. Unpadded, no sub-key name would contain the pattern,
    // and 10 must not pick up the 09 key.
    EXPECT_EQ(e.ReadInstalledProductValue(9, "Product"), "Nine");
    EXPECT_EQ(e.ReadInstalledProductValue(10, "Product"), "Ten");
    // The installed product name found for version 9 goes between "from" and the parenthesised
    // part. With no product the gap stays empty, as in the first test.
    EXPECT_EQ(e.FTitle, "連結納税のMorvik（平成25年度版 以降） from Nine（減価償却）");
}

TEST(EDataExportErrorTest, CarriesMessageCodeAndDetail) {
    // what() returns the message, Code holds the number, and Detail is optional and defaults to an
    // empty string.
    EDataExportError e("取得年月が設定されていません。", 4, "資産名:車両");
    EXPECT_STREQ(e.what(), "取得年月が設定されていません。");
    EXPECT_EQ(e.Code, 4);
    EXPECT_EQ(e.Detail, "資産名:車両");
    EXPECT_EQ(EDataExportError("m", 16).Detail, "");
}
