#pragma once
// Base of the intermediate-file exporters: the identity of the link, the folders, the link settings kept in
// "Morvik.ini" and the values of the selected data that the report header needs. One instance lives for the
// whole run; the depreciation exporter derives from it and supplies the data step.

#include "platform/DateUtil.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace morvik {

class TXmlSaveDoc;

// The error every export step raises. The Finish step shows message + "\r" + Detail + "\r"; code 16 ends the
// run as an informational stop, every other code as a failure.
class EDataExportError : public std::runtime_error {
public:
    EDataExportError(const std::string& message, std::int32_t code, std::string detail = {})
        : std::runtime_error(message), Detail(std::move(detail)), Code(code) {}
    std::string Detail;
    std::int32_t Code;
};

// Whether a target path can be kept in the link settings file (its code page holds every character).
bool CanRememberExportFile(const std::string& path);

class TComDataExport {
public:
    // `exeName` is not used: the program's own path is taken from the running process. `launchParam` is the
    // message parameter of the command line (0 when started directly); `exportFile` the command line's
    // target path (empty when started directly). Ends by loading the link settings.
    TComDataExport(const std::string& exeName, std::int32_t launchParam, const std::string& exportFile);
    // Saves the link settings. A failure here cannot be reported any more and is only written to the
    // standard error; call SaveLinkSettings() first where a failure must be seen.
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport&) = delete;
    TComDataExport& operator=(const TComDataExport&) = delete;

    // Section RENKETUNOUZEI_G of FIniDir/Morvik.ini: DATA and KOMONSAKI always, EXPORTFILE only in a run
    // started directly. Other sections of the file stay as they are. Errors of the ini file pass on.
    void LoadLinkSettings();
    void SaveLinkSettings();
    std::string LinkSettingsFile() const;
    // The section of the link kind in the link settings file.
    std::string LinkSettingsSection() const;

    // REPORT as the document element and SYSTEM with the product and format identity.
    void WriteSystemNode(TXmlSaveDoc& doc);
    // BASIC: company name, fiscal year and the fixed PATTERN subtree.
    void WriteBasicNode(TXmlSaveDoc& doc);
    // DATA: supplied by the derived exporter.
    virtual void WriteData(TXmlSaveDoc& doc) = 0;

    // A value of the installed accounting product's registry entry: below the key AppInfo [Application]
    // RegKey, the last sub-key whose lower-cased name contains AppInfo [Zaimu] RegKey (lower-cased) followed
    // by the version as two digits. Empty when there is no such key or value.
    std::string ReadInstalledProductValue(std::int32_t version, const std::string& valueName) const;

    // Fields in declaration order.
    std::string FExeName;  // upper-cased file name of the running program
    std::string FExeDir;   // its folder
    std::string FExeDrive; // drive part of FExeDir: none on Linux
    std::string FDataDir;  // common application-data folder + "/" + AppInfo [Zaimu] HomeDir
    std::string FIniDir;   // FDataDir + "/ini", created when missing
    std::string FTitle;
    std::string FProductName;
    std::string FLinkKind;
    std::int32_t FLaunchParam = 0;
    std::string FGyoumuPrefix;
    std::int32_t FSystemVersion = 0;
    std::int32_t FFunctionId = 0;
    std::string FConnectedProgramVer;
    std::string FProgramName;
    std::string FProgramVer;
    std::string FMinVersion;
    std::string FKomonsakiName;
    std::int32_t FNendo = 0;
    platform::SerialDate FKishu = 0;
    platform::SerialDate FKimatu = 0;
    std::int32_t FSime = 99;
    std::int32_t FSyotokuSyurui = 0;
    std::int32_t FHasuuSyoukyaku = 0;
    bool FIncludeBreakdown = false;
    std::string FDataPath; // the data set being exported: checked when the run fails on a database error
    std::string FIniData;
    std::int32_t FStartMonthNo = 0;
    std::int32_t FEndMonthNo = 0;
    std::int32_t FLastMonthNo = 0;
    std::int32_t FTaxExcluded = 0;
    std::int32_t FTaxKanni = 0;
    std::int32_t FTaxJigyou = 0;
    std::int32_t FTsumiage = 0;
    std::int32_t FHoujinKojin = 0;
    std::int32_t FKojinKind = 0;
    std::string FExportFile;
    std::int32_t FDataClass = 0;
    std::string FDataVer;
    std::string FDataVerMajor;
};

// "yyyymmdd" of a serial date (Gregorian, eight digits).
std::string FormatYyyymmdd(platform::SerialDate date);

} // namespace morvik
