// The season's run: the coordinator (installation, the login, the list, handing out data sets, the
// summary) and its worker processes.
//
// Coordinator and worker speak one JSON object per line over a socket pair of their own:
//   coordinator -> worker  {"session": {...}}  the login's values, once
//                          {"job": {"id": n, "folder": ..., "file": ...}}
//                          {"quit": true}
//   worker -> coordinator  {"ready": true|false, "message": ...}
//                          {"done": {"id": n, "outcome": k, "reason": r, "message": ..., "seconds": s}}
#include "app/SeasonRun.h"

#include "app/ProcessRegistry.h"
#include "app/Startup.h"
#include "database/fb/FbEnvironment.h"
#include "database/module/AppState.h"
#include "database/module/DataModule.h"
#include "dataselect/z5DataSentaku.h"
#include "depreciation/hj19.h"
#include "platform/Paths.h"
#include "platform/StopSignal.h"
#include "settings/AppInfo.h"
#include "settings/Dialogs.h"
#include "settings/Environment.h"
#include "settings/LocalIni.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace morvik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const char* const MsgOutDirNotMade = "出力先フォルダを作成できません。\r";
const char* const MsgOutDirNotFolder = "出力先はフォルダではありません。\r";
const char* const MsgOutDirNotWritable = "出力先フォルダにファイルを作成できません。\r";
const char* const MsgNoWorker = "作業プロセスを起動できませんでした。\r";
const char* const MsgNotAlone = "データベースを使用した後は作業プロセスを起動できません。\r";
const char* const MsgWorkerEnded = "作業プロセスが処理の途中で終了しました。";
const char* const MsgNotRunStopped = "終了の要求を受けたため、処理しませんでした。";
const char* const MsgNotRunNoWorker = "処理できる作業プロセスがありませんでした。";

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Threads of this process (from the kernel); 0 when it cannot be read.
int threadCount() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

int processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Why the files cannot go into `dir` (made when missing); empty when they can.
std::string outputFolderProblem(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return MsgOutDirNotMade + dir + "\r" + ec.message();
    if (!fs::is_directory(dir, ec)) return MsgOutDirNotFolder + dir;
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return MsgOutDirNotWritable + dir + "\r" + std::strerror(errno);
    return {};
}

// One JSON object per line over a stream socket.
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel() { close(); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(const json& message) {
        if (fd_ < 0) return false;
        const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Takes in what has arrived without waiting; false at the end of the stream.
    bool fill() {
        char buf[8192];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                buffer_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    // The next whole message taken in; nullopt when none is complete. A line that is no JSON is skipped.
    std::optional<json> next() {
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end == std::string::npos) return std::nullopt;
            json message = json::parse(buffer_.substr(0, end), nullptr, false);
            buffer_.erase(0, end + 1);
            if (!message.is_discarded() && message.is_object()) return message;
        }
    }
    // Waits for the next message; nullopt at the end of the stream, or when a stop was requested.
    std::optional<json> receive() {
        for (;;) {
            if (std::optional<json> message = next()) return message;
            if (platform::stopRequested()) return std::nullopt;
            char buf[8192];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                buffer_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return std::nullopt;
        }
    }

private:
    int fd_;
    std::string buffer_;
};

// ---------------------------------------------------------------------------------------------- worker

class SilentProgress final : public ProgressDialog {
public:
    void setCaption(const std::string&) override {}
    void setInfoLabel(const std::string&) override {}
    void setAviFile(const std::string&) override {}
    void setCancelBtnShow(bool) override {}
    void show() override {}
    void setAnimeActive(bool) override {}
    bool cancelled() const override { return false; }
    void close() override {}
};

// Keeps what a road shows for the data set's entry, and answers as the batch entry's text seam does.
class KeptDialogs final : public Dialogs {
public:
    MsgResult message(MsgKind kind, const std::string& text, MsgButtons buttons) override {
        // A written file is told by its outcome; the single run's information box would only repeat it.
        if (!(kind == MsgKind::Information && text == MsgExportWritten)) keep(text);
        switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return MsgResult::Ok;
        case MsgButtons::Yes:
        case MsgButtons::YesNo:
            return MsgResult::Yes;
        }
        return MsgResult::Ok;
    }
    MsgResult notice(TMessage2InfoRec& rec) override {
        std::string text;
        for (const TMessage2InfoLine& line : rec.lines) {
            if (line.text.empty()) continue;
            if (!text.empty()) text += "\r";
            text += line.text;
        }
        keep(text);
        return MsgResult::Ok;
    }
    std::unique_ptr<ProgressDialog> progress() override { return std::make_unique<SilentProgress>(); }
    // What was kept since the last call, lines joined by "\n".
    std::string take() { return std::exchange(text_, {}); }

private:
    void keep(const std::string& text) {
        std::string shown = displayText(text);
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' '))
            shown.pop_back();
        if (shown.empty()) return;
        if (!text_.empty()) text_ += "\n";
        text_ += shown;
    }
    std::string text_;
};

// The dialog seam of a scope.
class DialogsOfScope {
public:
    explicit DialogsOfScope(Dialogs& d) : before_(dialogs()) { setDialogs(&d); }
    ~DialogsOfScope() { setDialogs(&before_); }
    DialogsOfScope(const DialogsOfScope&) = delete;
    DialogsOfScope& operator=(const DialogsOfScope&) = delete;

private:
    Dialogs& before_;
};

// The values a login leaves in the environment, which a worker takes instead of logging in itself.
json sessionOf(const TEnvironment& env, const TLogonValues& logon) {
    return {{"ConnectMode", env.ConnectMode},
            {"ServerHost", env.ServerHost},
            {"GoGlobal", env.GoGlobal},
            {"SysDir", env.SysDir},
            {"DbUser", env.DbUser},
            {"DbPassword", env.DbPassword},
            {"GroupFlag", env.GroupFlag},
            {"OperatorCode", env.OperatorCode},
            {"LoginCode", env.LoginCode},
            {"OperatorName", env.OperatorName},
            {"JobLevel", env.JobLevel},
            {"MyNumberAdmin", logon.MyNumberAdmin},
            {"OfficeOperator", logon.OfficeOperator},
            {"ServerWorkDir", logon.ServerWorkDir}};
}

void applySession(const json& s, TEnvironment& env, TLogonValues& logon) {
    env.ConnectMode = s.at("ConnectMode").get<int>();
    env.ServerHost = s.at("ServerHost").get<std::string>();
    env.GoGlobal = s.at("GoGlobal").get<bool>();
    env.SysDir = s.at("SysDir").get<std::string>();
    env.DbUser = s.at("DbUser").get<std::string>();
    env.DbPassword = s.at("DbPassword").get<std::string>();
    env.GroupFlag = s.at("GroupFlag").get<bool>();
    env.OperatorCode = s.at("OperatorCode").get<int>();
    env.LoginCode = s.at("LoginCode").get<int>();
    env.OperatorName = s.at("OperatorName").get<std::string>();
    env.JobLevel = s.at("JobLevel").get<int>();
    logon.MyNumberAdmin = s.at("MyNumberAdmin").get<bool>();
    logon.OfficeOperator = s.at("OfficeOperator").get<bool>();
    logon.ServerWorkDir = s.at("ServerWorkDir").get<std::string>();
}

// A season leaves what the link settings (Morvik.ini) remember as it was: none of its files is "the file
// written last", and no one company is the last one. The exporter saves them when it goes, so the values it
// loaded are put back first.
class LinkSettingsKept {
public:
    explicit LinkSettingsKept(TComDataExport& exporter)
        : exporter_(exporter), file_(exporter.FExportFile), company_(exporter.FKomonsakiName) {}
    ~LinkSettingsKept() {
        exporter_.FExportFile = file_;
        exporter_.FKomonsakiName = company_;
    }
    LinkSettingsKept(const LinkSettingsKept&) = delete;
    LinkSettingsKept& operator=(const LinkSettingsKept&) = delete;

private:
    TComDataExport& exporter_;
    std::string file_;
    std::string company_;
};

json runJob(TDM& dm, const std::string& exePath, const json& job, KeptDialogs& kept) {
    kept.take();
    const Clock::time_point start = Clock::now();
    TDataSetRoad road;
    try {
        THojinZeiGenkaDataExport exporter(platform::extractFileName(exePath), 0, "");
        LinkSettingsKept settings(exporter);
        exporter.FExportFile = job.at("file").get<std::string>();
        road = ExportDataSet(dm, exporter, job.at("folder").get<std::string>());
    } catch (...) {
        showMessage(MsgKind::Error, ExceptionText(std::current_exception()) + "\r", MsgButtons::Ok);
        road.Code = TResultCode::Failed;
    }
    TDataSetRefusal reason = TDataSetRefusal::None;
    const TSeasonOutcome outcome = SeasonOutcomeOf(road, platform::stopRequested(), reason);
    return {{"id", job.at("id")},
            {"outcome", static_cast<int>(outcome)},
            {"reason", static_cast<int>(reason)},
            {"message", kept.take()},
            {"seconds", secondsSince(start)}};
}

int workerLoop(int fd, const std::string& exePath) {
    Channel channel(fd);
    KeptDialogs kept;
    DialogsOfScope seam(kept);
    const std::optional<json> session = channel.receive();
    // Not needed (more workers than data sets), or the coordinator ended before its login.
    if (!session || !session->contains("session")) return 0;
    applySession(session->at("session"), Env(), LogonValues());

    bool ready = false;
    try {
        // A stop ends the export through its release; the client library must not close the connections
        // first.
        FbEnvironment::keepConnectionsOnStopSignals();
        TDM& dm = CreateDM();
        InstallModuleHooks(dm);
        ready = dm.fnAccDefConnected(Env().ServerHost, true) && dm.fnGetSysDef();
        if (ready) dm.LoadEraList();
    } catch (...) {
        showMessage(MsgKind::Error, ExceptionText(std::current_exception()) + "\r", MsgButtons::Ok);
        ready = false;
    }
    channel.send({{"ready", ready}, {"message", kept.take()}});
    while (ready) {
        const std::optional<json> message = channel.receive();
        if (!message || !message->contains("job")) break;
        if (!channel.send({{"done", runJob(DM(), exePath, message->at("job"), kept)}})) break;
        if (platform::stopRequested()) break;
    }
    if (DMExists()) {
        DM().IBDatabaseDAT.closeQuietly();
        DM().IBDatabaseDEF.closeQuietly();
        FreeDM();
    }
    return 0;
}

extern "C" void onStopAsked(int) {
    platform::requestStop();
}

void toNull(int fd, int flags) {
    const int null = ::open("/dev/null", flags | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, fd);
    ::close(null);
}

[[noreturn]] void runWorkerProcess(int fd, pid_t coordinator, const std::string& exePath) {
    // Only the coordinator receives the terminal's Ctrl-C; it asks each worker to stop once (SIGUSR1), so
    // that no second request kills a worker while it holds a data set. A worker whose coordinator is gone
    // stops as if asked.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != coordinator) std::_Exit(static_cast<int>(TResultCode::Failed));
    struct sigaction sa {};
    sa.sa_handler = onStopAsked;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(SIGUSR1, &sa, nullptr);
    // Out of the terminal's foreground group, a write to it must not stop the worker.
    ::signal(SIGTTOU, SIG_IGN);
    toNull(STDIN_FILENO, O_RDONLY);
    toNull(STDOUT_FILENO, O_WRONLY);
    int code = static_cast<int>(TResultCode::Failed);
    try {
        code = workerLoop(fd, exePath);
    } catch (...) {
    }
    std::exit(code);
}

// ---------------------------------------------------------------------------------------- coordinator

struct Worker {
    enum class State { Waiting, Starting, Ready, Busy, Leaving, Gone };
    pid_t pid = -1;
    std::unique_ptr<Channel> channel;
    State state = State::Waiting;
    int job = -1; // the entry it exports
    bool reaped = false;
    int status = 0;
};

class WorkerPool {
public:
    // Forks up to `count` workers. Must run while this process has one thread and no database client
    // state (checked by the caller).
    WorkerPool(int count, const std::string& exePath) {
        const pid_t self = ::getpid();
        std::fflush(nullptr);
        for (int i = 0; i < count; ++i) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) break;
            const pid_t pid = ::fork();
            if (pid < 0) {
                ::close(sv[0]);
                ::close(sv[1]);
                break;
            }
            if (pid == 0) {
                ::close(sv[0]);
                // A worker holds its own end only, so that each one sees the coordinator go.
                for (Worker& w : workers_)
                    w.channel->close();
                runWorkerProcess(sv[1], self, exePath);
            }
            ::close(sv[1]);
            Worker w;
            w.pid = pid;
            w.channel = std::make_unique<Channel>(sv[0]);
            workers_.push_back(std::move(w));
        }
    }
    ~WorkerPool() { endAll(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::vector<Worker>& workers() { return workers_; }
    bool empty() const { return workers_.empty(); }

    // Asks every worker that is still there to end (a busy one to stop its export) and waits for all.
    void endAll() {
        for (Worker& w : workers_) {
            if (w.state == Worker::State::Busy && !w.reaped) ::kill(w.pid, SIGUSR1);
            w.channel->close();
        }
        for (Worker& w : workers_)
            reap(w);
    }

    static void reap(Worker& w) {
        if (w.reaped) return;
        while (::waitpid(w.pid, &w.status, 0) < 0 && errno == EINTR) {
        }
        w.reaped = true;
    }

private:
    std::vector<Worker> workers_;
};

// How a worker that ended during an export ended.
std::string workerEndText(const Worker& w) {
    if (WIFSIGNALED(w.status))
        return std::string(MsgWorkerEnded) + "(シグナル " + std::to_string(WTERMSIG(w.status)) + ")";
    if (WIFEXITED(w.status))
        return std::string(MsgWorkerEnded) + "(終了コード " + std::to_string(WEXITSTATUS(w.status)) + ")";
    return MsgWorkerEnded;
}

std::string runningName(const TSeasonEntry& e) {
    if (e.Code.empty()) return e.Name;
    if (e.Name.empty()) return e.Code;
    return e.Code + " " + e.Name;
}

// Hands the data sets out to the workers until every one has ended, or a stop request came and every
// running export has ended.
void runDataSets(WorkerPool& pool, TDM& dm, std::vector<TSeasonEntry>& entries,
                 const TSeasonOptions& options) {
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Outcome != TSeasonOutcome::Skipped) queue.push_back(i);
    const int total = static_cast<int>(queue.size());
    int done = 0;
    const Clock::time_point start = Clock::now();
    std::string trouble; // why workers could not begin

    std::vector<Worker>& workers = pool.workers();
    const json session = {{"session", sessionOf(Env(), LogonValues())}};
    const json quit = {{"quit", true}};
    const std::size_t wanted = std::min(workers.size(), queue.size());
    for (std::size_t k = 0; k < workers.size(); ++k) {
        Worker& w = workers[k];
        const bool sent = w.channel->send(k < wanted ? session : quit);
        w.state = k < wanted && sent ? Worker::State::Starting : Worker::State::Leaving;
    }

    auto leave = [&](Worker& w) {
        w.channel->send(quit);
        w.state = Worker::State::Leaving;
    };
    auto finish = [&](std::size_t index, TSeasonOutcome outcome, TDataSetRefusal reason, std::string message,
                      double seconds) {
        TSeasonEntry& e = entries[index];
        e.Outcome = outcome;
        e.Reason = reason;
        e.Message = std::move(message);
        e.Seconds = seconds;
        ++done;
    };
    auto report = [&] {
        if (!options.OnProgress) return;
        TSeasonProgress p;
        p.Done = done;
        p.Total = total;
        p.Elapsed = secondsSince(start);
        p.Remaining = done > 0 ? p.Elapsed / done * (total - done) : -1;
        for (const Worker& w : workers)
            if (w.state == Worker::State::Busy && w.job >= 0)
                p.Running.push_back(runningName(entries[w.job]));
        options.OnProgress(p);
    };
    std::vector<Clock::time_point> begun(entries.size());

    bool stopping = false;
    report();
    for (;;) {
        if (platform::stopRequested() && !stopping) {
            stopping = true;
            for (Worker& w : workers) {
                if (w.state == Worker::State::Busy)
                    ::kill(w.pid, SIGUSR1);
                else if (w.state == Worker::State::Starting || w.state == Worker::State::Ready)
                    leave(w);
            }
        }
        for (Worker& w : workers) {
            if (w.state != Worker::State::Ready) continue;
            if (stopping || queue.empty()) {
                leave(w);
                continue;
            }
            const std::size_t index = queue.front();
            const json job = {
                {"job", {{"id", index}, {"folder", entries[index].Folder}, {"file", entries[index].File}}}};
            if (!w.channel->send(job)) {
                w.state = Worker::State::Leaving;
                continue;
            }
            queue.pop_front();
            w.state = Worker::State::Busy;
            w.job = static_cast<int>(index);
            begun[index] = Clock::now();
            report();
        }

        std::vector<pollfd> fds;
        std::vector<Worker*> polled;
        for (Worker& w : workers) {
            if (w.state == Worker::State::Gone) continue;
            fds.push_back({w.channel->fd(), POLLIN, 0});
            polled.push_back(&w);
        }
        if (fds.empty()) break;
        const int ready = ::poll(fds.data(), fds.size(), 200);
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t k = 0; ready > 0 && k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker& w = *polled[k];
            const bool open = w.channel->fill();
            while (std::optional<json> message = w.channel->next()) {
                if (message->contains("ready")) {
                    if (message->value("ready", false) && w.state == Worker::State::Starting) {
                        w.state = Worker::State::Ready;
                    } else {
                        if (trouble.empty()) trouble = message->value("message", std::string());
                        w.state = Worker::State::Leaving;
                    }
                } else if (message->contains("done") && w.job >= 0) {
                    const json& d = message->at("done");
                    finish(static_cast<std::size_t>(w.job),
                           static_cast<TSeasonOutcome>(d.value("outcome", 2)),
                           static_cast<TDataSetRefusal>(d.value("reason", 0)),
                           d.value("message", std::string()), d.value("seconds", 0.0));
                    w.job = -1;
                    w.state = Worker::State::Ready;
                    report();
                }
            }
            if (open) continue;
            // The worker is gone: after its last message, or in the middle of an export.
            w.channel->close();
            WorkerPool::reap(w);
            if (w.job >= 0 && stopping && WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0) {
                // A worker ends cleanly without an answer only when the stop came before it read the data
                // set it was given: it never began.
                const std::size_t index = static_cast<std::size_t>(w.job);
                finish(index, TSeasonOutcome::NotRun, TDataSetRefusal::None, MsgNotRunStopped, 0);
                w.job = -1;
            } else if (w.job >= 0) {
                const std::size_t index = static_cast<std::size_t>(w.job);
                std::string message = workerEndText(w);
                // A mark the worker left on the data set (stand-alone) is its no longer; it is cleared as
                // any stale mark of this computer is, and the clearing is told in the entry.
                KeptDialogs kept;
                {
                    DialogsOfScope seam(kept);
                    dm.NewDataInfomation()->ClearStaleMark(entries[index].Folder);
                }
                if (const std::string cleared = kept.take(); !cleared.empty()) message += "\n" + cleared;
                finish(index, stopping ? TSeasonOutcome::Interrupted : TSeasonOutcome::Failed,
                       TDataSetRefusal::None, message, secondsSince(begun[index]));
                w.job = -1;
            }
            w.state = Worker::State::Gone;
            report();
        }
        if (ready == 0) report();
    }
    for (const std::size_t index : queue) {
        entries[index].Outcome = TSeasonOutcome::NotRun;
        entries[index].Message =
            stopping ? MsgNotRunStopped
                     : displayText(trouble.empty() ? std::string(MsgNotRunNoWorker) : trouble);
    }
}

// Asks the pool to end when the scope ends, before the login entry goes.
class PoolEnd {
public:
    explicit PoolEnd(WorkerPool& pool) : pool_(pool) {}
    ~PoolEnd() { pool_.endAll(); }
    PoolEnd(const PoolEnd&) = delete;
    PoolEnd& operator=(const PoolEnd&) = delete;

private:
    WorkerPool& pool_;
};

int majorOf(const std::string& version) {
    return std::atoi(version.c_str());
}

} // namespace

TSeasonSummary RunSeasonExport(const TSeasonOptions& options) {
    TSeasonSummary summary;
    const Clock::time_point start = Clock::now();
    try {
        if (!PrepareBatchInstallation(options.ExePath)) return summary;
        std::error_code ec;
        const fs::path dir = fs::absolute(fs::path(options.OutDir), ec);
        summary.OutDir = platform::excludeTrailingDelimiter(
            (ec ? fs::path(options.OutDir) : dir).lexically_normal().string());
        if (const std::string problem = outputFolderProblem(summary.OutDir); !problem.empty()) {
            showMessage(MsgKind::Error, problem + "\r", MsgButtons::Ok);
            return summary;
        }
        // The installed accounting product, as a single run checks it, once for every data set.
        int supportedMajor = 0;
        {
            THojinZeiGenkaDataExport exporter(platform::extractFileName(options.ExePath), 0, "");
            if (const std::string problem = InstalledProductProblem(exporter, AppInfo()); !problem.empty()) {
                showMessage(MsgKind::Error, problem, MsgButtons::Ok);
                return summary;
            }
            supportedMajor = majorOf(exporter.FDataVerMajor);
        }
        const int kind = options.ConnectKind >= 0 ? options.ConnectKind : ReadConnectKind();
        summary.Jobs = std::clamp(options.Jobs > 0 ? options.Jobs : processorCount(), 1, MaxSeasonJobs);

        // A worker forked from a process with the database client running would inherit its threads and
        // connections half-way.
        if (threadCount() != 1) {
            showMessage(MsgKind::Error, MsgNotAlone, MsgButtons::Ok);
            return summary;
        }
        WorkerPool pool(summary.Jobs, options.ExePath);
        if (pool.empty()) {
            showMessage(MsgKind::Error, MsgNoWorker, MsgButtons::Ok);
            return summary;
        }

        const std::optional<std::string> password =
            options.ReadPassword ? options.ReadPassword() : std::nullopt;
        if (!password) return summary;
        // A stop lets the workers end and the login entry go; the client library must not close the
        // connections first.
        FbEnvironment::keepConnectionsOnStopSignals();
        TModuleOfRun module;
        TDM& dm = module.dm();
        InstallModuleHooks(dm);
        Env().AppTitleText = MainTitleText;
        TLoginHold login(dm);
        PoolEnd poolEnd(pool);
        if (!BatchLogin(dm, login, kind, options.OperatorCode, *password, options.ServerHost)) return summary;

        TDataSetUser user;
        user.ConnectMode = Env().ConnectMode;
        user.OperatorCode = Env().OperatorCode;
        user.CatalogueGroupId = Env().CatalogueGroupId;
        user.AllDataRight = dm.HasAllDataRight();
        user.SupportedMajorVersion = supportedMajor;
        TDataSentakuListCtl ctl;
        if (!PlanSeason(ctl, user, summary.OutDir, summary.Entries)) return summary;
        platform::throwIfStopRequested();

        runDataSets(pool, dm, summary.Entries, options);
        summary.Interrupted = platform::stopRequested();
        const bool clean =
            std::all_of(summary.Entries.begin(), summary.Entries.end(), [](const TSeasonEntry& e) {
                return e.Outcome == TSeasonOutcome::Written || e.Outcome == TSeasonOutcome::NoAsset ||
                       e.Outcome == TSeasonOutcome::Skipped;
            });
        summary.Code = clean ? TResultCode::Created : TResultCode::Failed;
    } catch (...) {
        showMessage(MsgKind::Error, ExceptionText(std::current_exception()) + "\r", MsgButtons::Ok);
        summary.Code = TResultCode::Failed;
    }
    summary.Interrupted = summary.Interrupted || platform::stopRequested();
    // Data sets the run listed but never handed out, when it ended early.
    for (TSeasonEntry& e : summary.Entries)
        if (e.Outcome == TSeasonOutcome::NotRun && e.Message.empty())
            e.Message = summary.Interrupted ? MsgNotRunStopped : MsgNotRunNoWorker;
    summary.Seconds = secondsSince(start);
    return summary;
}

} // namespace morvik
