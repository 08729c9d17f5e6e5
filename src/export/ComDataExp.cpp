/*
 * Builds the shared state of an intermediate-file export and writes the report's header parts. The
 * constructor finds the program's folders, reads the installed accounting product's name and
 * version from the registry, fixes the link identity and ends by loading the link settings; the
 * destructor saves them back. WriteSystemNode creates the REPORT document element and so must run
 * before WriteBasicNode, which appends BASIC under it, and before the derived exporter's
 * WriteData.
 */
#include "export/ComDataExp.h"

#include "export/XMLSaveDoc.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"
#include "platform/SpecialFolders.h"
#include "platform/Text.h"
#include "settings/AppInfo.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace morvik {
namespace {

const char* const kLinkSettingsFileName = "Morvik.ini";

} // namespace

// Each part is zero-padded: a date decoding to 2013, 4 and 1 gives "20130401".
std::string FormatYyyymmdd(platform::SerialDate date) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

TComDataExport::TComDataExport(const std::string& exeName, std::int32_t launchParam,
                               const std::string& exportFile)
    : FLaunchParam(launchParam) {
    (void)exeName;
    // 1. The program's own place.
    std::string exe = platform::exePath();
    FExeName = asciiUpper(platform::extractFileName(exe));
    FExeDir = platform::extractFileDir(exe);
    FExeDrive.clear();

    // 2. Data and ini folders.
    std::string common = platform::excludeTrailingDelimiter(platform::commonAppDataDir());
    // Without a common application-data folder the program's own folder is the base, so FDataDir
    // and FIniDir always get one.
    if (common.empty()) common = FExeDir;
    FDataDir = platform::joinPath(common, AppInfo().HomeDir);
    FIniDir = platform::joinPath(FDataDir, "ini");
    // Created here so that LoadLinkSettings, called at the end of the constructor, has a folder
    // for the settings file.
    platform::forceDirectories(FIniDir);

    // 3. The installed accounting product.
    FProgramName = ReadInstalledProductValue(9, "Product");
    FProgramVer = ReadInstalledProductValue(9, "Version");

    // 4, 5. Lowest accepted version and the identity of the link.
    FMinVersion = "9.0.0";
    FTitle = "連結納税のMorvik（平成25年度版 以降） from " + FProgramName + "（減価償却）";
    FConnectedProgramVer = "9.0.0";
    FProductName = "連結納税のMorvik（減価償却）";
    FLinkKind = "RC_G";
    FGyoumuPrefix = "RC25";
    FSystemVersion = 1;
    // A launched run passes its message parameter on as FUNCTIONID; for example, wParam 3 gives 3.
    // A run started directly writes 1.
    FFunctionId = FLaunchParam != 0 ? FLaunchParam : 1;

    // 6, 7. Data class and data version.
    FDataClass = 1;
    // Gives "9.0"; the major part alone, "9", goes to FDataVerMajor.
    FDataVer = std::to_string(9) + "." + std::to_string(0);
    FDataVerMajor = std::to_string(9);

    // 8. Selected-data values and flags.
    FKomonsakiName.clear();
    FNendo = 0;
    FKishu = 0;
    FKimatu = 0;
    FSime = 99;
    FSyotokuSyurui = 0;
    FHasuuSyoukyaku = 0;
    FIncludeBreakdown = false;
    FDataPath.clear();
    FStartMonthNo = FEndMonthNo = FLastMonthNo = 0;
    FTaxExcluded = FTaxKanni = FTaxJigyou = FTsumiage = FHoujinKojin = FKojinKind = 0;

    // 9, 10. Target file, then the remembered settings (which may replace it in a run started directly).
    FExportFile = exportFile;
    // Must come last: in a run started directly it replaces the FExportFile set just above with
    // the remembered target, which is empty when nothing is remembered.
    LoadLinkSettings();
}

TComDataExport::~TComDataExport() {
    try {
        SaveLinkSettings();
    } catch (const std::exception& e) {
        // A destructor must not let an exception out, so a save failure ends here as text on the
        // standard error.
        std::cerr << "Morvik.ini: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "Morvik.ini: unknown error\n";
    }
}

bool CanRememberExportFile(const std::string& path) {
    return platform::canEncodeCp932(path);
}

std::string TComDataExport::LinkSettingsFile() const {
    return platform::joinPath(FIniDir, kLinkSettingsFileName);
}

std::string TComDataExport::LinkSettingsSection() const {
    // The link kind "RC_G" keeps its settings in the section of the consolidated-tax product.
    if (FLinkKind == "RC_G") return "RENKETUNOUZEI_G";
    // Any other link kind uses its own name as the section name.
    return FLinkKind;
}

void TComDataExport::LoadLinkSettings() {
    platform::IniFile ini(LinkSettingsFile());
    const std::string section = LinkSettingsSection();
    // A missing key reads as an empty string.
    FIniData = ini.readString(section, "DATA", "");
    FKomonsakiName = ini.readString(section, "KOMONSAKI", "");
    // A launched run takes its target from the command line and leaves the remembered one alone.
    if (FLaunchParam == 0) FExportFile = ini.readString(section, "EXPORTFILE", "");
}

void TComDataExport::SaveLinkSettings() {
    // Made again in case the folder was removed after construction.
    platform::forceDirectories(FIniDir);
    platform::IniFile ini(LinkSettingsFile());
    const std::string section = LinkSettingsSection();
    ini.writeString(section, "DATA", FIniData);
    ini.writeString(section, "KOMONSAKI", FKomonsakiName);
    // A name the settings file's code page cannot hold would come back as another file ("?" for each
    // character): the file remembered before stays.
    if (FLaunchParam == 0 && CanRememberExportFile(FExportFile))
        ini.writeString(section, "EXPORTFILE", FExportFile);
    ini.updateFile();
}

std::string TComDataExport::ReadInstalledProductValue(std::int32_t version,
                                                      const std::string& valueName) const {
    const std::string baseKey = AppInfo().RegKey;
    platform::RegistryStore reg;
    // No base key gives the same empty result as no matching sub-key.
    if (!reg.keyExists(baseKey)) return {};

    char num[16];
    // "%.2d" pads to at least two digits: 9 gives "09", while 12 stays "12".
    std::snprintf(num, sizeof num, "%.2d", version);
    const std::string pattern = asciiLower(AppInfo().ZaimuRegKey) + num;

    // Several installed editions may match; the one listed last wins.
    const std::vector<std::string> names = reg.subKeyNames(baseKey);
    // Walked from the end so that the last listed match is read. Its value is returned even when
    // it is empty, and earlier matches are not tried.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (asciiLower(*it).find(pattern) == std::string::npos) continue;
        return reg.readString(baseKey + "\\" + *it, valueName);
    }
    return {};
}

void TComDataExport::WriteSystemNode(TXmlSaveDoc& doc) {
    // This is the document element that every later node hangs under; WriteBasicNode and WriteData
    // append to it.
    doc.CreateRootElement("REPORT", "");
    // An empty TXmlNode as parent means the document element.
    TXmlNode system = doc.AddElement(TXmlNode(), "SYSTEM");
    doc.AddTextElement(system, "GYOUMUPREFIX", FGyoumuPrefix);
    doc.AddTextElement(system, "VERSION", std::to_string(FSystemVersion));
    doc.AddTextElement(system, "FUNCTIONID", std::to_string(FFunctionId));
    doc.AddTextElement(system, "CONNECTEDPROGRAMVER", FConnectedProgramVer);
    doc.AddTextElement(system, "PROGRAMNAME", FProgramName);
    doc.AddTextElement(system, "PROGRAMVER", FProgramVer);
}

void TComDataExport::WriteBasicNode(TXmlSaveDoc& doc) {
    TXmlNode basic = doc.AddElement(TXmlNode(), "BASIC");
    doc.AddTextElement(basic, "KOMONSAKINAME", FKomonsakiName);
    // FKishu and FKimatu stay 0 until the selected data sets them, so a header written earlier
    // carries whatever date serial 0 decodes to.
    doc.AddTextElement(basic, "JIGYOUNENDOFROM", FormatYyyymmdd(FKishu));
    doc.AddTextElement(basic, "JIGYOUNENDOTO", FormatYyyymmdd(FKimatu));

    // The PATTERN subtree and its codes are the same for every data set.
    TXmlNode pattern = doc.AddElement(basic, "PATTERN");
    TXmlNode bs = doc.AddElement(pattern, "BS");
    TXmlNode ca = doc.AddElement(bs, "CA");
    doc.AddTextElement(ca, "Doubtful", "A2");
    TXmlNode ppe = doc.AddElement(bs, "PPE");
    doc.AddTextElement(ppe, "DepImp", "B6");
    TXmlNode ioa = doc.AddElement(bs, "IOA");
    doc.AddTextElement(ioa, "Doubtful", "C2");
    doc.AddTextElement(ioa, "DepImp", "D6");
    TXmlNode pl = doc.AddElement(pattern, "PL");
    doc.AddTextElement(pl, "Sales", "E3");
    doc.AddTextElement(pl, "Cos", "F1");
    doc.AddTextElement(pl, "Sga", "G1");
}

} // namespace morvik
