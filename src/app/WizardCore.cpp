#include "app/WizardCore.h"

#include "database/module/AppState.h"

#include "app/ExportFileMemory.h"
#include "app/ExportFileNames.h"
#include "app/ProcessRegistry.h"
#include "app/Startup.h"
#include "database/module/DataModule.h"
#include "database/records/AccInfo.h"
#include "database/records/Gengo.h"
#include "database/records/SysRegSettings.h"
#include "dataselect/DataSelect.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/hj19.h"
#include "export/ExportTarget.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "platform/WindowChannel.h"
#include "settings/AppUtil.h"
#include "settings/Dialogs.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace morvik {

namespace {

std::string format1(const char* pattern, const std::string& a) {
    std::string s(pattern);
    const auto pos = s.find("%s");
    if (pos != std::string::npos) s.replace(pos, 2, a);
    return s;
}

std::string format2(const char* pattern, const std::string& a, const std::string& b) {
    std::string s(pattern);
    auto pos = s.find("%s");
    if (pos == std::string::npos) return s;
    s.replace(pos, 2, a);
    pos = s.find("%s", pos + a.size());
    if (pos != std::string::npos) s.replace(pos, 2, b);
    return s;
}

// The folder part of a path as typed, with its trailing delimiter ("" for a bare name).
std::string folderPartOf(const std::string& path) {
    const auto pos = path.find_last_of(platform::PathDelim);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string fileNamePartOf(const std::string& path) {
    const auto pos = path.find_last_of(platform::PathDelim);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool eraMode() {
    return SysDef().Options.EraCalendar();
}

// A confirmation that offers to open the selection dialog again.
bool offerReselect(const std::string& reason) {
    return showMessage(MsgKind::Confirmation, reason + "\r" + MsgReselect + "\r", MsgButtons::OkCancel) ==
           MsgResult::Ok;
}

} // namespace

std::string SystemDriveMessage(const std::string& systemDrive) {
    return format1("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(%s)直下にﾌｧｲﾙは指定できません。", systemDrive) + "\r" +
           "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。" + "\r";
}

TLinkWizard::TLinkWizard(TFormContext context) : ctx_(context) {}

TLinkWizard::~TLinkWizard() {
    FormDestroy();
}

// ------------------------------------------------------------------------------------ creation, start-up

TFormCreateResult TLinkWizard::FormCreate(const std::vector<std::string>& args, const std::string& exePath) {
    InstallFrameworkHooks();
    FHooksInstalled = true;
    FSystemDrive.clear();
    FResultCode = TResultCode::Failed;

    if (!args.empty()) {
        // A second argument (an unquoted path with a blank) or a field that is no number: the argument
        // cannot be trusted, nothing of it is used.
        TLaunchArgs launch;
        if (parseLaunchArguments(args, launch) != LaunchParse::Launched) {
            showMessage(MsgKind::Error, MsgInvalidArgument, MsgButtons::Ok);
            return TFormCreateResult::StopUnposted;
        }
        FParentWnd = launch.ParentWnd;
        FNotifyMsg = launch.NotifyMsg;
        FNotifyWParam = launch.NotifyWParam;
        FTargetPath = launch.TargetPath;
        FLaunched = true;
        FArgumentRead = true;
        platform::windowEnable(FParentWnd, false);
    } else {
        FParentWnd = 0;
        FNotifyMsg = 0;
        FNotifyWParam = 0;
        FTargetPath.clear();
    }

    const int appInfo = ReadAppInfo(exePath, ctx_.appInfo);
    if (appInfo != 1) {
        showMessage(MsgKind::Error, appInfoResultMessage(appInfo), MsgButtons::Ok);
        return TFormCreateResult::Stop;
    }
    // Checked before the exporter and the environment create folders and files from these values.
    if (const std::string problem = AppInfoValueProblem(ctx_.appInfo); !problem.empty()) {
        showMessage(MsgKind::Error, appInfoValueMessage(problem), MsgButtons::Ok);
        return TFormCreateResult::Stop;
    }
    applyAppInfo(ctx_.appInfo, ctx_.env);

    try {
        FExporter = std::make_unique<THojinZeiGenkaDataExport>(platform::extractFileName(exePath),
                                                               FNotifyWParam, FTargetPath);
    } catch (const std::exception&) {
        FExporter.reset();
    }
    if (!FExporter) {
        showMessage(MsgKind::Error, MsgStartInfoFailed, MsgButtons::Ok);
        return TFormCreateResult::Stop;
    }
    if (const std::string problem = InstalledProductProblem(*FExporter, ctx_.appInfo); !problem.empty()) {
        showMessage(MsgKind::Error, problem, MsgButtons::Ok);
        return TFormCreateResult::Stop;
    }

    FDocumentsDir = platform::documentsDir();
    if (FDocumentsDir.empty()) FDocumentsDir = platform::extractFileDir(exePath);
    if (!FLaunched) {
        FRememberedFile = FExporter->FExportFile;
        FRememberedCompany = FExporter->FKomonsakiName;
    }
    return TFormCreateResult::Created;
}

bool TLinkWizard::StartupInitialise(const std::string& exePath) {
    FInitErrorText = formatStartupText(MsgInitFailed, ctx_.env.AppTitleText);
    bool done = false;
    try {
        BuildEnvironment(exePath, ctx_.env);
        TDM& dm = CreateDM();
        InstallModuleHooks(dm);
        done = true;
    } catch (const EEnvironmentError& e) {
        FInitErrorText = e.what();
    } catch (...) {
    }
    if (!done) showMessage(MsgKind::Error, FInitErrorText, MsgButtons::Yes);
    return done;
}

bool TLinkWizard::FirstShow(const std::function<bool()>& login) {
    ctx_.env.AppTitleText = MainTitleText;
    FLoggedIn = login && login();
    if (FLoggedIn && DM().fnGetSysDef()) {
        DM().LoadEraList();
        // A shared-data transfer killed in an earlier run is rolled back or completed before any data set
        // of this run is chosen.
        if (ctx_.env.ConnectMode == 0) dataListCtl().RecoverSharedTransfers(0);
        return true;
    }
    if (FLoggedIn) DM().DeleteLogonInfo();
    FLoggedIn = false;
    if (DMExists()) DM().IBDatabaseDEF.closeQuietly();
    return false;
}

std::string TLinkWizard::Caption() const {
    return FExporter ? FExporter->FTitle : std::string();
}

TStartupTexts TLinkWizard::StartupTexts() const {
    TStartupTexts t;
    if (!FExporter) return t;
    const std::string& s = FExporter->FProgramName;
    const std::string& d = FExporter->FProductName;
    if (FLaunched)
        t.Memo1a = {format2("『%s』から『%s』へデータの連動をおこないます。", s, d)};
    else
        t.Memo1a = {format2("『%s』から『%s』へデータを連動させるための", s, d),
                    "中間ファイルを作成します。"};
    t.Memo1b = {format1("『%s』が起動している場合は終了してください。", s),
                "",
                "",
                "",
                "",
                "",
                "作成を始めるには[次へ]をクリックしてください。"};
    t.Label2a = "連動元となる対象データを「データ選択を開く」ボタンを押して指定します。";
    if (!FLaunched) t.Label4a = format1("連動先となる『%s』で使用する中間ファイルを指定します。", d);
    t.Edit4a = FExporter->FExportFile;
    return t;
}

// ------------------------------------------------------------------------------------------------- pages

bool TLinkWizard::LeavePage2() {
    if (ctx_.env.DataPath.empty() || rows_.empty()) {
        showMessage(MsgKind::Warning, MsgNoDataSelected, MsgButtons::Ok);
        return false;
    }
    SetSelectedData(*FExporter, SelectedDataFactsOf(AccInf()));
    if (FLaunched) BuildSummary();
    return true;
}

bool TLinkWizard::InSystemDriveRoot(const std::string& edit4a) const {
    const std::string folder = folderPartOf(edit4a);
    return !folder.empty() && folder == platform::includeTrailingDelimiter(FSystemDrive);
}

bool TLinkWizard::LeavePage4(const std::string& edit4a) {
    if (FLaunched) return true;
    if (edit4a.empty() || fileNamePartOf(edit4a).empty()) {
        showMessage(MsgKind::Warning, MsgNoExportFile, MsgButtons::Ok);
        return false;
    }
    if (ctx_.env.WinMajorVersion > 5 && InSystemDriveRoot(edit4a)) {
        // On Linux the system drive's root is the root folder "/", shown as such.
        showMessage(MsgKind::Warning, SystemDriveMessage(platform::includeTrailingDelimiter(FSystemDrive)),
                    MsgButtons::Ok);
        return false;
    }
    const std::string file = ResolveExportFile(edit4a);
    if (const std::string why = RefusedExportTarget(file, FExporter->LinkSettingsFile()); !why.empty()) {
        showMessage(MsgKind::Warning, why + "\r", MsgButtons::Ok);
        return false;
    }
    if (const std::string why = ExportFolderProblem(file); !why.empty()) {
        showMessage(MsgKind::Warning, why, MsgButtons::Ok);
        return false;
    }
    // Another client's file, or this client's of an earlier run, is replaced only when the user says so.
    std::error_code ec;
    if (std::filesystem::exists(file, ec) &&
        showMessage(MsgKind::Confirmation, ReplaceExportFileQuestion(file, ExportFileCompany(file)),
                    MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    FExporter->FExportFile = file;
    BuildSummary();
    return true;
}

std::string TLinkWizard::ExportFolderProblem(const std::string& file) {
    const std::string folder = platform::extractFileDir(file);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return "中間ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞが存在しません。\r" + (folder.empty() ? file : folder) + "\r";
    // The file is written under a temporary name in its folder and renamed over the old one: the folder
    // itself must take new files.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "中間ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞに書き込む権限がありません。\r" + folder + "\r";
    return {};
}

bool TLinkWizard::TakeExportFileProposal(std::string& file) {
    if (FLaunched || proposalTaken_) return false;
    proposalTaken_ = true;
    file = proposal_;
    return true;
}

std::string TLinkWizard::ResolveExportFile(const std::string& edit4a) const {
    // A bare name is saved where the summary shows it: in the Documents folder, not in whatever folder the
    // process happens to run in.
    if (!edit4a.empty() && folderPartOf(edit4a).empty()) return platform::joinPath(FDocumentsDir, edit4a);
    return edit4a;
}

std::string TLinkWizard::DateText(platform::SerialDate date) const {
    return morvik::DateText(date, eraMode(), EraList());
}

std::vector<std::string> TLinkWizard::BuildSummary() {
    std::vector<std::string> lines;
    lines.push_back("【連動元情報】");
    lines.push_back(" 会社名        : " + FExporter->FKomonsakiName);
    if (FExporter->FNendo > 0)
        lines.push_back(" 会計年度      : " + std::to_string(FExporter->FNendo) + " 期");
    else
        lines.push_back(" 会計年度      : - 期");
    lines.push_back(" 会計期間      : " + DateText(FExporter->FKishu) + " ～ " +
                    DateText(FExporter->FKimatu));
    if (!FLaunched) {
        lines.push_back("");
        lines.push_back("【中間ﾌｧｲﾙ】");
        lines.push_back(" " + FExporter->FExportFile);
    }
    summary_ = lines;
    return lines;
}

// ---------------------------------------------------------------------------------------- data selection

std::string TLinkWizard::DataSentakuParams(int processingType) const {
    return "SyoriType=" + std::to_string(processingType) + "\rJyokenSet=1\rDataType=" + std::to_string(-13) +
           "\rCodeType=" + std::to_string(0) +
           "\rDataVerMajor=" + (FExporter ? FExporter->FDataVerMajor : "");
}

std::vector<std::pair<std::string, std::string>> TLinkWizard::DataInfoRowsOfCompany() const {
    const TACCINF& inf = AccInf();
    const TDataSentakuChoice& c = FChosen;
    const bool member = !c.ParentName.empty() || !c.ParentCode.empty();
    const std::string ownName = c.Name.empty() ? inf.SHOUGOU : c.Name;
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("データ区分", inf.DATAKINDNAME.empty() ? inf.DATATYPENAME
                                                             : inf.DATATYPENAME + "／" + inf.DATAKINDNAME);
    // Data sets of one client look alike (a member holds its parent's company name, a year the previous
    // year's): each shows its own name, code and folder, and a member its parent's name as well.
    if (inf.DATATYPE == 1) {
        rows.emplace_back("会社名", inf.SHOUGOU);
        if (member) rows.emplace_back("データ名", ownName);
    } else {
        rows.emplace_back("データ名", member || inf.DATATYPE != 2 ? ownName : inf.SHOUGOU);
    }
    if (member)
        rows.emplace_back("親データ",
                          c.ParentCode.empty() ? c.ParentName : c.ParentCode + " " + c.ParentName);
    if (!c.Code.empty()) rows.emplace_back("データコード", c.Code);
    rows.emplace_back("会計年度", std::to_string(inf.NENDO) + "期");
    rows.emplace_back("会計期間", PeriodText(inf.KISHU, inf.KIMATU, eraMode(), EraList()));
    if (!c.Path.empty()) rows.emplace_back("データフォルダ", c.Path);
    return rows;
}

int TLinkWizard::SelectDataButton() {
    TEnvironment& env = ctx_.env;
    if (FCompanyDbOpen) {
        DM().AccDatRelease(FCompanyDbFolder, true, false);
        FCompanyDbOpen = false;
        KyoyuDataSend(env.DataPath);
    }
    const int result = DataSentaku(3, true);
    if (result == 1) {
        rows_ = DataInfoRowsOfCompany();
        if (!FLaunched && FChosen.Path != proposedFor_) {
            const TACCINF& inf = AccInf();
            TExportNameFacts facts;
            facts.Code = FChosen.Code.empty() ? FChosen.ParentCode : FChosen.Code;
            facts.Name = FChosen.Name.empty() ? inf.SHOUGOU : FChosen.Name;
            facts.PeriodEnd = inf.KIMATU;
            proposal_ =
                ProposedExportFile(TExportFileMemory(FExporter->LinkSettingsFile()), FChosen.Path, facts,
                                   inf.SHOUGOU, FRememberedFile, FRememberedCompany, FDocumentsDir);
            proposedFor_ = FChosen.Path;
            proposalTaken_ = false;
        }
    }
    if (env.DataPath.empty()) {
        rows_.clear();
        FChosen = {};
    }
    return result;
}

void TLinkWizard::completeChoice(TDataSentakuChoice& choice) {
    if (!choice.Code.empty() || !choice.Name.empty() || choice.Path.empty()) return;
    TDataListRec row;
    row.PASNAME = choice.Path;
    if (!dataListCtl().GetDataListRecord(1, row, false)) return;
    choice.Code = row.DATACODE;
    choice.Name = row.ENTTEXT.empty() ? row.SHOUGOU : row.ENTTEXT;
}

int TLinkWizard::openSelectionDialog(int processingType, TDataSentakuChoice& chosen) {
    const TProcessLaunchHook& launch = appState().hooks.ProcessLaunch;
    std::vector<std::string> answer;
    const int result =
        launch ? launch(ProcessDataSenkaku, 1, DataSentakuParams(processingType), &answer) : -1;
    if (result != 1) return result;
    const TDataSentakuChoice choice = ParseDataSentakuAnswer(answer);
    // A dialog that ended with OK but named no folder chose nothing.
    if (choice.Path.empty()) return 2;
    chosen = choice;
    return 1;
}

int TLinkWizard::DataSentaku(int processingType, bool openDialog) {
    TEnvironment& env = ctx_.env;
    // DataPath names the data set in force; it changes only once the selection ends: to the data set that
    // connected and passed its checks, or to none when the user gives up.
    FPrevDataPath = env.DataPath;
    if (FPrevDataPath.empty()) openDialog = true;
    DataVersionText.clear();
    auto noData = [this, &env] {
        env.DataPath.clear();
        FChosen = {};
        return 0;
    };
    // The data set shown before this selection, if any: a cancelled dialog goes back to it. Before the
    // first selection of the run there is none, and the operator's last data set (which the dialog only
    // offers first) is not connected or marked behind the user's back.
    const TDataSentakuChoice before = FChosen.Path == FPrevDataPath ? FChosen : TDataSentakuChoice{};
    const bool anyBefore = !before.Path.empty();
    TDataSentakuChoice choice = anyBefore ? before : FolderChoice(FPrevDataPath, {});
    std::string folder = FPrevDataPath; // the data set this pass works on
    int result = 0;
    for (;;) {
        int answer = 1;
        if (openDialog) {
            answer = openSelectionDialog(processingType, choice);
        } else {
            // The first pass works on the data set in force without opening the dialog.
            openDialog = true;
        }
        result = answer == 1 ? 1 : 0;
        // A cancelled dialog goes back to the data set in force before the selection.
        if (answer != 1) {
            if (!anyBefore) return result;
            choice = before;
        }
        folder = choice.Path;
        if (TrimWhite(folder).empty()) return result;

        {
            std::string sharePath;
            int kyoyuLock = 0, netDrive = 0;
            if (!dataListCtl().ConvLocalPathToSharePath(folder, sharePath, kyoyuLock, netDrive)) {
                if (showMessage(
                        MsgKind::Confirmation,
                        "共有データパスの変換に失敗しました。\rデータ選択画面を開き、選択しなおしますか？\r",
                        MsgButtons::OkCancel) != MsgResult::Ok)
                    return noData();
                folder = FPrevDataPath;
                continue;
            }
            if (KyoyuDataReceive(folder, SysDef().Options.AutoSharedData()) != 1) {
                folder = FPrevDataPath;
                continue;
            }
        }

        auto progress = ShowProgress(env, "接続中", "会計データに接続中です…");
        TDM& dm = DM();
        // A data set kept connected after its settings could not be read goes before another is connected.
        if (FCompanyDbOpen) {
            dm.AccDatRelease(FCompanyDbFolder, true, false);
            FCompanyDbOpen = false;
        }
        bool connected = false;
        TOpenDataResult checked = TOpenDataResult::InfoUnreadable;
        const std::string host = env.ServerHost, minVersion = FExporter->FMinVersion;
        std::string version;
        // The connection and its checks run behind the progress dialog; nothing else touches the module
        // meanwhile.
        progress->runWork([&] {
            connected = dm.fnAccDatConnected(host, folder, true);
            FCompanyDbOpen = connected;
            if (connected) FCompanyDbFolder = folder;
            if (connected) checked = CheckOpenedData(dm, minVersion, version);
        });
        DataVersionText = version;

        bool usable = true;
        if (!connected || checked == TOpenDataResult::InfoUnreadable) {
            // A data set whose settings cannot be read stays connected until it is released.
            if (!offerReselect(MsgConnectFailed)) {
                progress->close();
                return noData();
            }
            usable = false;
        } else if (checked != TOpenDataResult::Opened) {
            std::string reason = OpenDataRefusal(checked, FExporter->FMinVersion, version);
            // The rights message is shown as written, without the line break the others end in.
            if (checked == TOpenDataResult::NoRight) reason = MsgNoDataRight;
            const bool again = offerReselect(reason);
            dm.AccDatRelease(folder, true, false);
            FCompanyDbOpen = false;
            if (!again) {
                progress->close();
                return noData();
            }
            usable = false;
        }
        if (!usable) KyoyuDataSend(folder);
        progress->close();
        if (usable) {
            env.DataPath = folder;
            completeChoice(choice);
            FChosen = choice;
            return result;
        }
        openDialog = true;
    }
}

TDataSentakuListCtl& TLinkWizard::dataListCtl() {
    if (!FDataListCtl) FDataListCtl = std::make_unique<TDataSentakuListCtl>();
    FDataListCtl->ConnectMode = ConnectModeOf(ctx_.env.ConnectMode);
    return *FDataListCtl;
}

int TLinkWizard::KyoyuDataReceive(const std::string& folder, bool automatic) {
    TEnvironment& env = ctx_.env;
    if (env.ConnectMode != 0) return 1;
    TDataSentakuListCtl& ctl = dataListCtl();
    std::string sharePath;
    int kyoyuLock = 0, netDrive = 0;
    if (!ctl.ConvLocalPathToSharePath(folder, sharePath, kyoyuLock, netDrive)) {
        showMessage(MsgKind::Warning, "共有データパスの変換に失敗しました。データ選択画面を開きます。",
                    MsgButtons::Ok);
        return 0;
    }
    if (netDrive != 1 || kyoyuLock != 0) return 1;
    if (!automatic) {
        showMessage(MsgKind::Warning, "このデータは共有取得が行われていません。データ選択画面を開きます。",
                    MsgButtons::Ok);
        return 0;
    }
    auto progress = ShowProgress(env, "共有データ受信中", "共有データから受信中…");
    TDataSentakuRec row;
    int r = 0;
    try {
        // The copy runs off the window's thread so that the progress moves, as the connection's does.
        progress->runWork([&] {
            ctl.PrepareSharedRow(folder, row);
            r = ctl.ReceiveSharedData(row, 1);
        });
    } catch (const std::exception& e) {
        progress->setAnimeActive(false);
        showMessage(MsgKind::Warning, e.what(), MsgButtons::Ok);
        progress->close();
        return 0;
    }
    progress->close();
    std::error_code ec;
    if (r == 1 && std::filesystem::is_regular_file(platform::joinPath(folder, env.CompanyDbFile), ec))
        return 1;
    if (r != 0 && r != 1) return r;
    // The data set in force before the selection stays the one a cancelled reselection goes back to: going
    // back to this one would only fail the same way again, and again after every cancel.
    TMessage2InfoRec notice = TMessage2InfoRec::prepare(2);
    notice.lines[0].text = MsgServerUnreachable;
    notice.lines[1].text = "共有データパス: " + row.PASNAME;
    dialogs().notice(notice);
    return 0;
}

int TLinkWizard::KyoyuDataSend(const std::string& folder) {
    TEnvironment& env = ctx_.env;
    if (env.ConnectMode != 0 || folder.empty()) return 1;
    if (env.DamagedDataFlag) return 0;
    if (!SysDef().Options.AutoSharedData()) return 1;
    TDataSentakuListCtl& ctl = dataListCtl();
    std::string sharePath;
    int kyoyuLock = 0, netDrive = 0;
    if (!ctl.ConvLocalPathToSharePath(folder, sharePath, kyoyuLock, netDrive)) {
        showMessage(MsgKind::Warning,
                    "共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。",
                    MsgButtons::Ok);
        return 0;
    }
    if (netDrive != 1 || kyoyuLock != 1) return 1;
    auto progress = ShowProgress(env, "共有データ送信中", "共有データへ送信中…");
    try {
        TDataSentakuRec row;
        ctl.PrepareSharedRow(folder, row);
        TDM& dm = DM();
        bool sound =
            dm.RunDataCheck(env.ServerHost, TDataSentakuListCtl::LocalDataPath(row), false, true) == 1;
        for (const TDataListRec& member : row.Children) {
            if (!sound) break;
            sound =
                dm.RunDataCheck(env.ServerHost, TDataSentakuListCtl::LocalDataPath(member), false, true) == 1;
        }
        if (!sound) {
            progress->setAnimeActive(false);
            TMessage2InfoRec notice = TMessage2InfoRec::prepare(2);
            notice.lines[0].text =
                "合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。";
            notice.lines[1].text =
                "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
            dialogs().notice(notice);
            progress->close();
            return 0;
        }
        const int r = ctl.SendSharedData(row, 1);
        progress->close();
        return r;
    } catch (const std::exception& e) {
        progress->setAnimeActive(false);
        showMessage(MsgKind::Warning, e.what(), MsgButtons::Ok);
        progress->close();
        return 0;
    }
}

// --------------------------------------------------------------------------------------- Finish, closing

TFinishResult TLinkWizard::Finish() {
    TEnvironment& env = ctx_.env;
    auto progress = ShowProgress(env, "連動データの作成中", "連動データの作成中です…");
    dialogs().setBusyCursor(true);

    AccQueryFb query(DM());
    FExporter->SetCompanyQuery(&query);
    openFolder_ = false;
    FExporter->FDataPath = env.DataPath;
    TFinishResult r = FinishExport(*FExporter, FParentWnd != 0, progress.get(), TFinishReport::Wizard);
    FExporter->SetCompanyQuery(nullptr);
    FResultCode = r.ResultCode;
    if (r.Outcome == TExportOutcome::Written) {
        written_ = true;
        if (!FLaunched) {
            TExportFileMemory(FExporter->LinkSettingsFile()).Remember(FChosen.Path, FExporter->FExportFile);
            openFolder_ = showMessage(MsgKind::Information,
                                      std::string(MsgExportWritten) + FExporter->FExportFile + "\r\r" +
                                          MsgOpenExportFolder,
                                      MsgButtons::YesNo) == MsgResult::Yes;
        }
    }
    if (r.SaveFailed) {
        // The file of another place may be tried: the wizard stays, and the name is not remembered.
        showMessage(MsgKind::Error, std::string(MsgExportFailed) + r.SaveError + "\r", MsgButtons::Ok);
        FExporter->FExportFile = FRememberedFile;
    }
    // What the export did not handle is shown after the failure message, as the application's own error
    // display would show it.
    if (r.Error) showMessage(MsgKind::Error, ExceptionText(r.Error) + "\r", MsgButtons::Ok);
    return r;
}

bool TLinkWizard::Preview(TGenkaPreview& preview) {
    TEnvironment& env = ctx_.env;
    auto progress = ShowProgress(env, "明細の確認", "明細を作成中です…");
    dialogs().setBusyCursor(true);

    AccQueryFb query(DM());
    bool built = false;
    std::exception_ptr error;
    try {
        // The same reading as Finish's, on the progress dialog's worker thread; its messages too.
        progress->runWork([&] {
            try {
                preview = BuildGenkaPreview(&query);
                built = true;
            } catch (const EDataExportError& e) {
                progress->setAnimeActive(false);
                const std::string text = std::string(e.what()) + "\r" + e.Detail + "\r";
                showMessage(e.Code == kExportInformationCode ? MsgKind::Information : MsgKind::Error, text,
                            MsgButtons::Ok);
            }
        });
    } catch (...) {
        error = std::current_exception();
    }
    progress->close();
    dialogs().setBusyCursor(false);
    if (error) showMessage(MsgKind::Error, ExceptionText(error) + "\r", MsgButtons::Ok);
    return built;
}

bool TLinkWizard::ConfirmCancel() {
    if (showMessage(MsgKind::Information, MsgCancelQuestion, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    FResultCode = TResultCode::Stopped;
    return true;
}

void TLinkWizard::CloseConnections() {
    if (!DMExists()) return;
    TDM& dm = DM();
    TEnvironment& env = ctx_.env;
    if (FCompanyDbOpen) {
        if (!dm.IBDatabaseDAT.connected()) dm.fnAccDatConnected(env.ServerHost, FCompanyDbFolder, false);
        dm.AccDatRelease(FCompanyDbFolder, true, false);
        FCompanyDbOpen = false;
    }
    if (FLoggedIn) {
        if (dm.IBDatabaseDEF.connected() || dm.fnAccDefConnected(env.ServerHost, true)) {
            dm.DeleteLogonInfo();
            KyoyuDataSend(env.DataPath);
        }
        dm.IBDatabaseDEF.closeQuietly();
        FLoggedIn = false;
    }
}

void TLinkWizard::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    // The exporter writes the link settings ("Morvik.ini") when it is freed; a name that was never written
    // to is not remembered.
    if (FExporter && !FLaunched && !written_) FExporter->FExportFile = FRememberedFile;
    FExporter.reset();
    if (FHooksInstalled) RemoveFrameworkHooks();
    FHooksInstalled = false;
    if (!FArgumentRead) return;
    platform::windowForeground(FParentWnd);
    platform::windowEnable(FParentWnd, true);
    if (FParentWnd != 0)
        platform::windowPost(FParentWnd, FNotifyMsg, FNotifyWParam, static_cast<int>(FResultCode));
}

} // namespace morvik
