#pragma once
// A complete demo installation of the accounting product in one folder, for trying the link program out and
// for tests: executable folder with AppInfo.ini (and copies of the program's executables), registry store,
// common application-data folder with the local settings file, Documents and runtime folders, the system
// catalogue with operators and the 120 pre-created catalogue rows, and several company data sets with
// realistic fixed-asset ledgers, registered in the catalogue with their status files. A file env.sh makes the
// installation the active one for a shell.

#include <string>
#include <vector>

namespace morvik::demo {

struct DemoOptions {
    std::string folder;  // created; must not exist or be empty
    std::string binFrom; // optional: build folder holding morvik-export and morvik-rendo to copy into bin
    std::string sqlDir;  // the schema scripts; empty = the repository's sql folder
};

struct DemoOperator {
    int code = 0;     // operator number typed at the login (OPERATOR.OPCODE)
    int fullCode = 0; // GROUPID * 10000 + code
    std::string name;
    std::string password; // as typed
    int jobLevel = 0;
    std::string rights; // what the operator may open, in words
};

struct DemoDataSet {
    int rec = 0;   // catalogue row (DATALIST.REC), or the parent's for a member
    int rowNo = 0; // member number (CHILD_DATALIST.ROWNO), 0 for a catalogue row
    std::string entText;
    std::string shougou;
    std::string kind; // 法人, 個人, 医療法人 ...
    int dataType = 0;
    int codeType = 0;
    int gassan = 0; // DATALIST.GASSAN (10 for a member)
    int netDrive = 0;
    std::string version;    // data version "%d.%d.%d"
    std::string folder;     // where the database is: the data folder, or for shared data the server folder
    std::string workFolder; // where the program opens it (SysDir/%.4d for shared data)
    std::string storedPath; // PASNAME as stored in the catalogue
    int assets = 0;         // rows of KS_SISAN
    bool restrictedOperatorAllowed = false;
    std::vector<DemoDataSet> members;
};

struct DemoSummary {
    std::string folder;
    std::string binDir;
    std::string appInfoFile;
    std::string registryFile;
    std::string commonAppDataDir; // MORVIK_COMMON_APPDATA
    std::string documentsDir;     // MORVIK_DOCUMENTS
    std::string runtimeDir;       // MORVIK_RUNTIME_DIR
    std::string dataDir;          // common application data + HomeDir
    std::string sysDir;           // DataDir/data
    std::string catalogueFile;
    std::string localIniFile;
    std::string serverDir; // the file server's share
    std::string envFile;
    std::string lockDir;        // the engine's lock folder (FIREBIRD_LOCK) shared by the installation's users
    std::string productVersion; // the installed accounting product's registry "Version"
    std::vector<std::string> copiedExecutables;
    std::vector<DemoOperator> operators;
    std::vector<DemoDataSet> dataSets;
};

// Names the installation uses.
inline constexpr const char* kDemoHomeDir = "TolvanZaimu";
inline constexpr const char* kDemoAppName = "tlvzaimu";
inline constexpr const char* kDemoRegKeyBase = "SOFTWARE\\Tolvan";
inline constexpr const char* kDemoZaimuRegKey = "TlvZaimu";
inline constexpr const char* kDemoProductName = "Brevant財務";
inline constexpr const char* kDemoProductVersion = "9.3.1";
inline constexpr const char* kDemoCatalogueFile = "tlvaccdef.fdb";
inline constexpr const char* kDemoCompanyFile = "tlvacc.fdb";

// Builds the installation. Throws std::runtime_error (or the database layer's EDatabaseError) when it cannot;
// a folder that exists and is not empty is refused.
DemoSummary BuildDemoInstallation(const DemoOptions& options);

// The summary as the command prints it.
std::string FormatSummary(const DemoSummary& summary);

// Writes the installation settings file AppInfo.ini of the demo's accounting product (code page 932, CRLF).
// The installed program ships the same file beside its executables.
void WriteAppInfo(const std::string& file);

// The schema folder: the one installed beside the builder (<prefix>/share/morvik/sql), else the
// repository's.
std::string DefaultSqlDir();

} // namespace morvik::demo
