#include "app/ExportRun.h"

#include "app/ProcessRegistry.h"
#include "app/Startup.h"
#include "database/errors/ErrorLog.h"
#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "database/records/TypedSettings.h"
#include "database/records/uAccClasses.h"
#include "dataselect/MessageForm.h"
#include "dataselect/z5DataSentaku.h"
#include "depreciation/AccQueryFb.h"
#include "depreciation/hj19.h"
#include "export/ComDataExp.h"
#include "export/ExportTarget.h"
#include "export/XMLSaveDoc.h"
#include "login/LogonCore.h"
#include "platform/Paths.h"
#include "platform/StopSignal.h"
#include "platform/Text.h"
#include "print/SchedulePrint.h"
#include "settings/AppInfo.h"
#include "settings/AppUtil.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"
#include "settings/LocalIni.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace morvik {
namespace {

namespace fs = std::filesystem;

// Texts of the batch entry's own checks.
const char* const MsgDataFolderMissing = "データフォルダが見つかりません。\r";
const char* const MsgExportFileMissing =
    "中間ファイル名が指定されていません。\r出力先のファイル名を指定してください。\r";

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) return path;
    return platform::excludeTrailingDelimiter(p.lexically_normal().string());
}

// Releases the connected company data, marked free, however the run ends.
class CompanyDataHold {
public:
    CompanyDataHold(TDM& dm, std::string folder) : dm_(dm), folder_(std::move(folder)) {}
    ~CompanyDataHold() { dm_.AccDatRelease(folder_, true, false); }
    CompanyDataHold(const CompanyDataHold&) = delete;
    CompanyDataHold& operator=(const CompanyDataHold&) = delete;

private:
    TDM& dm_;
    std::string folder_;
};

// The exporter's remembered target (Morvik.ini EXPORTFILE, saved when the exporter goes) is put back as it
// was unless the run wrote the new one.
class RememberedTarget {
public:
    explicit RememberedTarget(TComDataExport& exporter)
        : exporter_(exporter), before_(exporter.FExportFile) {}
    ~RememberedTarget() {
        if (!keep_) exporter_.FExportFile = before_;
    }
    RememberedTarget(const RememberedTarget&) = delete;
    RememberedTarget& operator=(const RememberedTarget&) = delete;
    void keepNew() { keep_ = true; }

private:
    TComDataExport& exporter_;
    std::string before_;
    bool keep_ = false;
};

} // namespace

TModuleOfRun::TModuleOfRun() : own_(!DMExists()), dm_(CreateDM()) {}

TModuleOfRun::~TModuleOfRun() {
    if (own_) FreeDM();
}

TLoginHold::~TLoginHold() {
    if (!armed_) return;
    if (dm_.IBDatabaseDEF.connected() || dm_.fnAccDefConnected(Env().ServerHost, true)) dm_.DeleteLogonInfo();
    dm_.IBDatabaseDEF.closeQuietly();
}

bool DataSetStatusAccepted(TDM& dm, const std::string& folder, int* refusedStatus) {
    if (refusedStatus) *refusedStatus = 0;
    std::unique_ptr<TDataInfomation> info = dm.NewDataInfomation();
    // Client mode: the server and the catalogue know who has the data, and several may read it at once.
    if (!info->UsesInformationFile()) return true;
    // A mark left by a program of this computer that ended without releasing the data locks it no longer.
    info->ClearStaleMark(folder);
    TDataInfomationRec rec;
    // A folder without data is left to the connection, which says why it cannot be opened.
    if (!info->ReadIniFile(Env().ServerHost, folder, rec)) return true;
    // Status 0: the database could not be connected, which was reported already.
    if (rec.Status == 1) return true;
    if (rec.Status == 0) return false;
    if (refusedStatus) *refusedStatus = rec.Status;
    std::string text =
        "このデータは、" + TDataSentakuListCtl::StatusText(rec.Status) + "のため処理が行えません。";
    if (rec.Status == 2)
        text += "\r前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。";
    TMessageBox::StatusForm(folder, rec.OpCode, rec.OpName, text).Show();
    return false;
}

TExportOutcome ExportRun(TComDataExport& exporter, ProgressDialog* progress) {
    // Nothing is written over the data or this program's own files, whoever chose the target.
    if (const std::string why = RefusedExportTarget(exporter.FExportFile, exporter.LinkSettingsFile());
        !why.empty()) {
        if (progress) progress->setAnimeActive(false);
        showMessage(MsgKind::Error, why + "\r", MsgButtons::Ok);
        return TExportOutcome::Failed;
    }
    // The writer lives for this run only; it is freed on every way out. The file is written as the
    // schedules are read and replaces the target only when the run succeeds: a run that ends otherwise
    // leaves nothing behind.
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    const unsigned long errorsBefore = DbErrorCount();
    struct DatabaseErrorReported {};
    try {
        doc.SaveAsMade(exporter.FExportFile, [&] {
            exporter.WriteSystemNode(doc);
            exporter.WriteBasicNode(doc);
            exporter.WriteData(doc);
            // A database error reported while the file was made (and passed over where it occurred)
            // means the file may hold wrong or missing data: it is not kept.
            if (DbErrorCount() != errorsBefore) throw DatabaseErrorReported{};
        });
        return TExportOutcome::Written;
    } catch (const DatabaseErrorReported&) {
        if (progress) progress->setAnimeActive(false);
        return TExportOutcome::Failed;
    } catch (const EDataExportError& e) {
        if (progress) progress->setAnimeActive(false);
        const std::string text = std::string(e.what()) + "\r" + e.Detail + "\r";
        if (e.Code == kExportInformationCode) {
            showMessage(MsgKind::Information, text, MsgButtons::Ok);
            return TExportOutcome::Stopped;
        }
        showMessage(MsgKind::Error, text, MsgButtons::Ok);
        return TExportOutcome::Failed;
    }
}

TResultCode FinishResultCode(TExportOutcome outcome) {
    switch (outcome) {
    case TExportOutcome::Written:
        return TResultCode::Created;
    case TExportOutcome::Stopped:
        return TResultCode::Stopped;
    case TExportOutcome::Failed:
        break;
    }
    return TResultCode::Failed;
}

namespace {

bool isDatabaseError(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const EDatabaseError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void CheckDataAfterDatabaseError(const std::string& folder) {
    if (!DMExists() || isBlank(folder)) return;
    TDM& dm = DM();
    // The validation needs the database to itself: a reading left open by the failed run ends first.
    for (FbTransaction* t : {&dm.IBTransactionDAT, &dm.IBTransactionDATSS, &dm.IBTransactionDATStable}) {
        try {
            if (t->active()) t->rollback();
        } catch (...) {
        }
    }
    dm.RunDataCheck(Env().ServerHost, folder, false, true);
}

TFinishResult FinishExport(TComDataExport& exporter, bool launched, ProgressDialog* progress,
                           TFinishReport report) {
    TFinishResult r;
    r.Outcome = TExportOutcome::Written;
    const unsigned long errorsBefore = DbErrorCount();
    try {
        // The work runs where the progress dialog has it run (the GUI: a worker thread).
        if (progress)
            progress->runWork([&] { r.Outcome = ExportRun(exporter, progress); });
        else
            r.Outcome = ExportRun(exporter, progress);
    } catch (...) {
        r.Outcome = TExportOutcome::Failed;
        r.Error = std::current_exception();
    }
    if (progress) progress->close();
    dialogs().setBusyCursor(false);
    // Data that gave a database error is checked, and marked damaged when it is.
    if (r.Outcome == TExportOutcome::Failed && (DbErrorCount() != errorsBefore || isDatabaseError(r.Error)))
        CheckDataAfterDatabaseError(exporter.FDataPath);

    r.ResultCode = FinishResultCode(r.Outcome);
    r.CloseForm = r.Outcome != TExportOutcome::Stopped;
    const bool wizard = report == TFinishReport::Wizard && !launched;
    if (wizard && r.Error) {
        // A document that could not be saved is the place's fault, not the data's: the user picks another.
        try {
            std::rethrow_exception(r.Error);
        } catch (const EXmlSaveError& e) {
            r.SaveFailed = true;
            r.SaveError = e.what();
            r.Error = nullptr;
            r.CloseForm = false;
            return r;
        } catch (...) {
        }
    }
    if (r.Outcome == TExportOutcome::Written) {
        if (!launched && !wizard) showMessage(MsgKind::Information, MsgExportWritten, MsgButtons::Ok);
        if (!launched && !CanRememberExportFile(exporter.FExportFile))
            showMessage(MsgKind::Warning,
                        MsgExportFileNotRemembered + std::string("\r") + exporter.FExportFile,
                        MsgButtons::Ok);
    } else if (r.Outcome == TExportOutcome::Failed) {
        showMessage(MsgKind::Error, MsgExportFailed, MsgButtons::Ok);
    }
    return r;
}

bool ReadSelectedDataFacts(TDM& dm, TSelectedDataFacts& facts) {
    std::unique_ptr<TDataInfomation> info = dm.NewDataInfomation();
    TDataInfomationRec rec;
    if (!info->GetDataInfoRec(rec)) return false;
    facts.Shougou = rec.Shougou;
    facts.Nendo = rec.Nendo;
    // The record keeps the period as texts; an empty or unreadable one stays the empty date.
    facts.Kishu = 0;
    facts.Kimatu = 0;
    if (!rec.Kishu.empty()) ParseRegDate(rec.Kishu, facts.Kishu);
    if (!rec.Kimatu.empty()) ParseRegDate(rec.Kimatu, facts.Kimatu);
    return true;
}

TSelectedDataFacts SelectedDataFactsOf(const TACCINF& inf) {
    TSelectedDataFacts facts;
    facts.Shougou = inf.SHOUGOU;
    facts.Nendo = inf.NENDO;
    facts.Kishu = inf.KISHU;
    facts.Kimatu = inf.KIMATU;
    return facts;
}

std::string DataVersionTooOldMessage(const std::string& minVersion) {
    return "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:" + minVersion +
           "以降のデータを選択して下さい。";
}

namespace {

// The major version of a version text ("9.1.3" -> 9); -1 when it does not start with a number.
long long majorVersionOf(const std::string& version) {
    long long major = 0;
    const std::string head = version.substr(0, version.find('.'));
    return parseDecimal(head, major) ? major : -1;
}

} // namespace

TOpenDataResult CheckOpenedData(TDM& dm, const std::string& minVersion, std::string& dataVersionText) {
    dataVersionText.clear();
    if (!dm.fnGetAccInfo()) return TOpenDataResult::InfoUnreadable;
    if (!dm.HasDataRight()) return TOpenDataResult::NoRight;
    dataVersionText = dm.fnGetDataBaseVer();
    // A later major version is not "too old": it is a layout this link does not know.
    if (majorVersionOf(dataVersionText) > majorVersionOf(minVersion))
        return TOpenDataResult::VersionUnsupported;
    if (!CompareVersions(dataVersionText, minVersion)) return TOpenDataResult::VersionTooOld;
    return TOpenDataResult::Opened;
}

std::string OpenDataRefusal(TOpenDataResult result, const std::string& minVersion,
                            const std::string& dataVersionText) {
    switch (result) {
    case TOpenDataResult::NoRight:
        return std::string(MsgNoDataRight) + "\r";
    case TOpenDataResult::VersionTooOld:
        return DataVersionTooOldMessage(minVersion) + "\r";
    case TOpenDataResult::VersionUnsupported:
        return "このプログラムで処理できないデータバージョンです。\rデータバージョン:" + dataVersionText +
               "\r" + minVersion.substr(0, minVersion.find('.')) + " 系のデータを選択して下さい。\r";
    case TOpenDataResult::KindUnsupported:
        return std::string(MsgDataKindUnsupported) + "\r";
    case TOpenDataResult::Opened:
    case TOpenDataResult::InfoUnreadable:
        break;
    }
    return {};
}

void SetSelectedData(TComDataExport& exporter, const TSelectedDataFacts& facts) {
    exporter.FKomonsakiName = facts.Shougou;
    exporter.FNendo = facts.Nendo;
    exporter.FKishu = facts.Kishu;
    exporter.FKimatu = facts.Kimatu;
}

bool PrepareBatchInstallation(const std::string& exePath) {
    // The installation: AppInfo.ini beside the program, then the environment, as the wizard starts.
    const int appInfo = ReadAppInfo(exePath, AppInfo());
    if (appInfo != 1) {
        showMessage(MsgKind::Error, appInfoResultMessage(appInfo), MsgButtons::Ok);
        return false;
    }
    // Checked before the environment and the exporter create folders and files from these values.
    if (const std::string problem = AppInfoValueProblem(AppInfo()); !problem.empty()) {
        showMessage(MsgKind::Error, appInfoValueMessage(problem), MsgButtons::Ok);
        return false;
    }
    applyAppInfo(AppInfo());
    try {
        BuildEnvironment(exePath);
    } catch (const EEnvironmentError& e) {
        showMessage(MsgKind::Error, e.what(), MsgButtons::Ok);
        return false;
    }
    return true;
}

bool BatchLogin(TDM& dm, TLoginHold& login, int kind, const std::string& operatorCode,
                const std::string& password, const std::string& serverHost) {
    // The operator logs in as at the wizard's start, then the operator's settings and the era list.
    if (LogonRun({.Kind = ConnectModeOf(kind),
                  .OperatorCode = operatorCode,
                  .Password = password,
                  .ServerHost = serverHost}) != TLogonResult::LoggedIn)
        return false;
    login.arm();
    platform::throwIfStopRequested();
    if (!dm.fnGetSysDef()) return false;
    dm.LoadEraList();
    return true;
}

TDataSetRoad ExportDataSet(TDM& dm, THojinZeiGenkaDataExport& exporter, const std::string& folder,
                           const std::function<void()>& beforeFinish,
                           const std::function<void()>& afterFinish,
                           const std::function<void(AccQuery&)>& afterWritten) {
    TDataSetRoad road;
    // The data set is opened as the wizard's data selection opens it: marked in use, then checked.
    exporter.FDataPath = folder;
    // Before anything is opened, the data set's status as the data selection checks it: in stand-alone
    // mode only a free data set is used.
    if (!DataSetStatusAccepted(dm, folder, &road.RefusedStatus)) return road;
    platform::throwIfStopRequested();
    const unsigned long errorsAtOpen = DbErrorCount();
    if (!dm.fnAccDatConnected(Env().ServerHost, folder, true)) return road;
    CompanyDataHold hold(dm, folder);
    std::string dataVersion;
    road.Opened = CheckOpenedData(dm, exporter.FMinVersion, dataVersion);
    // The wizard's selection lists corporations only (kinds 1 and 3); a folder named here is held to it.
    if (road.Opened == TOpenDataResult::Opened && AccInf().DATATYPE != 1 && AccInf().DATATYPE != 3)
        road.Opened = TOpenDataResult::KindUnsupported;
    if (road.Opened == TOpenDataResult::InfoUnreadable) return road;
    if (road.Opened != TOpenDataResult::Opened) {
        showMessage(MsgKind::Error, OpenDataRefusal(road.Opened, exporter.FMinVersion, dataVersion),
                    MsgButtons::Ok);
        return road;
    }
    SetSelectedData(exporter, SelectedDataFactsOf(AccInf()));
    // An error reported while the data set was opened and checked fails the run, as one while the file
    // is made does.
    if (DbErrorCount() != errorsAtOpen) {
        CheckDataAfterDatabaseError(folder);
        return road;
    }

    platform::throwIfStopRequested();
    AccQueryFb query(dm);
    exporter.SetCompanyQuery(&query);
    if (beforeFinish) beforeFinish();
    const TFinishResult result = FinishExport(exporter, false);
    if (afterFinish) afterFinish();
    exporter.SetCompanyQuery(nullptr);
    if (result.Error) showMessage(MsgKind::Error, ExceptionText(result.Error) + "\r", MsgButtons::Ok);
    road.Code = result.ResultCode;
    if (road.Code == TResultCode::Created && afterWritten) afterWritten(query);
    return road;
}

TResultCode RunBatchExport(const TBatchExportOptions& options, std::string* writtenFile,
                           std::string* writtenPdf) {
    try {
        if (!PrepareBatchInstallation(options.ExePath)) return TResultCode::Failed;

        // In client mode the folder is the server's: only the server can tell whether it is there.
        const int kind = options.ConnectKind >= 0 ? options.ConnectKind : ReadConnectKind();
        const std::string folder = kind == 1 ? options.DataFolder : absolutePath(options.DataFolder);
        if (options.DataFolder.empty() || (kind != 1 && !platform::directoryExists(folder))) {
            showMessage(MsgKind::Error, MsgDataFolderMissing + folder + "\r", MsgButtons::Ok);
            return TResultCode::Failed;
        }

        THojinZeiGenkaDataExport exporter(platform::extractFileName(options.ExePath), 0, "");
        // The installed accounting product, as the wizard's start-up checks it: without its entry the
        // file's header would name no product and no version.
        if (const std::string problem = InstalledProductProblem(exporter, AppInfo()); !problem.empty()) {
            showMessage(MsgKind::Error, problem, MsgButtons::Ok);
            return TResultCode::Failed;
        }
        // The file given is remembered (Morvik.ini) only when the run wrote it; any other end keeps the
        // file remembered before.
        RememberedTarget remembered(exporter);
        if (!options.OutFile.empty()) exporter.FExportFile = absolutePath(options.OutFile);
        if (exporter.FExportFile.empty()) {
            showMessage(MsgKind::Error, MsgExportFileMissing, MsgButtons::Ok);
            return TResultCode::Failed;
        }
        // Refused before the login, so that a refused target leaves the data untouched.
        if (const std::string why = RefusedExportTarget(exporter.FExportFile, exporter.LinkSettingsFile());
            !why.empty()) {
            showMessage(MsgKind::Error, why + "\r", MsgButtons::Ok);
            return TResultCode::Failed;
        }
        if (writtenFile) *writtenFile = exporter.FExportFile;
        const std::string pdf = options.PdfFile.empty() ? std::string() : absolutePath(options.PdfFile);
        if (!pdf.empty()) {
            if (const std::string why =
                    RefusedPdfTarget(pdf, exporter.LinkSettingsFile(), exporter.FExportFile);
                !why.empty()) {
                showMessage(MsgKind::Error, why + "\r", MsgButtons::Ok);
                return TResultCode::Failed;
            }
            if (!options.WritePdf) throw std::logic_error("a PDF file without its writer");
            if (writtenPdf) *writtenPdf = pdf;
        }

        TModuleOfRun module;
        TDM& dm = module.dm();
        InstallModuleHooks(dm);
        Env().AppTitleText = MainTitleText;

        TLoginHold login(dm);
        if (!BatchLogin(dm, login, kind, options.OperatorCode, options.Password, options.ServerHost))
            return TResultCode::Failed;

        // The schedules are read again for the PDF file while the data set is still held, through the reading
        // the preview shares with the file, so that its figures are the file's.
        std::string pdfFailure;
        std::function<void(AccQuery&)> printed;
        if (!pdf.empty())
            printed = [&](AccQuery& query) {
                try {
                    pdfFailure = options.WritePdf(ReadPrintBook(&query, PrintHeaderOf(exporter)), pdf);
                } catch (const EDataExportError& e) {
                    pdfFailure = std::string(e.what()) + "\r" + e.Detail;
                } catch (const EDatabaseError&) {
                    throw;
                } catch (const std::exception& e) {
                    pdfFailure = e.what();
                }
            };
        const TDataSetRoad road =
            ExportDataSet(dm, exporter, folder, options.BeforeFinish, options.AfterFinish, printed);
        if (road.Code != TResultCode::Created) return road.Code;
        remembered.keepNew();
        if (!pdfFailure.empty()) {
            showMessage(MsgKind::Error, MsgPdfFailed + pdfFailure + "\r" + exporter.FExportFile + "\r",
                        MsgButtons::Ok);
            return TResultCode::Failed;
        }
        return road.Code;
    } catch (...) {
        showMessage(MsgKind::Error, ExceptionText(std::current_exception()) + "\r", MsgButtons::Ok);
        return TResultCode::Failed;
    }
}

} // namespace morvik
