// morvik-guiwalk: the real wizard of morvik-rendo, walked from the login to Finish by a driver inside the
// process, for the end-to-end tests, the pictures of the README and the start-up benchmark.
//
// The program is morvik-rendo itself (the same run, RunRendo) with two additions: a stand-in for the data
// selection process "SzDataSenkaku", which chooses the data folder given with --data, and a driver that
// answers each window as a user would: it types the operator's code and password into the login dialog,
// presses Next, the selection button, Next and Finish, types the output file on the output-file page and
// confirms the final message. Unexpected message boxes are printed and answered with their first button.
//
//   morvik-guiwalk --operator <code> --password-file <file> --data <folder> [--out <file>]
//                  [--screens <folder> [--screens-prefix <text>]] [--times] [--cancel]
//                  [--real-selection [--auto-shared]] [-- <launch argument>]
//
// With --real-selection the real data selection dialog opens; the driver chooses the row of the --data
// folder (its working folder) with F12, after setting the automatic shared-data option as --auto-shared
// says, and prints "selection-dialog rows <n>".
//
// Everything after "--" is handed to the wizard as its command line. Printed on standard output, one line
// each: "login", "selection <parameter lines joined by ,>", "rows <name=value;...>", "summary <lines joined
// by |>", "message <kind> <text>" for each message box, "closed <outcome>"; with --times the figures
// "time login-shown <ms>" (from MORVIK_BENCH_T0, a CLOCK_MONOTONIC time in nanoseconds when set, else from
// the start of main) and "time finish-to-close <ms>". With --screens every page and dialog is saved as a PNG
// picture in that folder. The exit status is the wizard's; 3 when the walk did not end within --timeout
// seconds (default 120).

#include "../BenchClock.h"
#include "../WindowPicture.h"
#include "app/ProcessRegistry.h"
#include "app/WizardCore.h"
#include "app/forms/MainForm.h"
#include "app/forms/PreviewForm.h"
#include "app/forms/RendoApplication.h"
#include "controls/forms/QtDialogs.h"
#include "controls/forms/xAnimeProgressDialog.h"
#include "controls/forms/xWizard.h"
#include "dataselect/forms/DataSentakuBox.h"
#include "login/LogonCore.h"
#include "login/forms/AppIniCreate.h"
#include "login/forms/Logon.h"
#include "settings/Environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace morvik;

namespace {

struct Options {
    std::string operatorCode;
    std::string password;
    std::string data;
    std::string out;
    std::string screens;
    std::string screensPrefix;
    bool times = false;
    bool cancel = false;
    bool realSelection = false; // the real data selection dialog instead of the stand-in
    bool autoShared = false;    // with the real dialog: the automatic shared-data option checked
    int timeoutSeconds = 120;
    std::vector<std::string> wizardArgs;
};
Options options;

double nowMs() {
    return morvik::tools::monotonicMs();
}
double startMs = 0;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string oneLine(QString s) {
    s.replace(QLatin1Char('\n'), QStringLiteral("\\r"));
    return s.toStdString();
}

// --------------------------------------------------------------------------------------- stand-in process

// Stands in for the data selection dialog: takes the folder given with --data, as a user choosing it.
class StandInSelection : public TProcessInstance, public IProcessForm {
public:
    void SetParams(const std::vector<std::string>& lines) override {
        std::string joined;
        for (const std::string& l : lines)
            joined += (joined.empty() ? "" : ",") + l;
        say("selection " + joined);
    }
    int Execute(bool) override { return 1; }
    std::vector<std::string> Answer() const override {
        return DataSentakuAnswerLines(FolderChoice(options.data, options.data));
    }
};

// -------------------------------------------------------------------------------------------- pictures

// A picture of a window: what it shows, under a plain title bar with its caption (the test display has no
// window manager to draw one).
void savePicture(QWidget* w, const QString& name) {
    if (options.screens.empty() || !w) return;
    const QPixmap shot = tools::WindowPicture(w);
    const QString file =
        QDir(QString::fromStdString(options.screens))
            .filePath(QString::fromStdString(options.screensPrefix) + name + QStringLiteral(".png"));
    if (!shot.save(file))
        std::fprintf(stderr, "morvik-guiwalk: cannot write %s\n", file.toLocal8Bit().constData());
}

// ------------------------------------------------------------------------------------------------ driver

class Driver : public QObject {
public:
    explicit Driver(TForm1& form) : form_(form) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
        // A walk that hangs says where and ends, instead of blocking a test or a script.
        QTimer::singleShot(options.timeoutSeconds * 1000, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            say("timeout at step " + std::to_string(static_cast<int>(step_)) + " on " +
                form_.Wizard1->activePage().toStdString() +
                (modal ? std::string(" under ") + modal->metaObject()->className() : ""));
            std::_Exit(3);
        });
    }

private:
    enum class Step {
        Login,
        Page1,
        Page2Warning,
        Page2Select,
        Page2Next,
        Page4,
        Page5,
        Finishing,
        Cancelling,
        Done,
    };

    // Runs `action` from the event loop, after this poll has returned (a click may open a modal loop).
    void later(std::function<void()> action) {
        ++busy_;
        QTimer::singleShot(0, this, [this, action] {
            action();
            --busy_;
        });
    }
    void click(QPushButton* b) {
        later([b] { QTest::mouseClick(b, Qt::LeftButton); });
    }
    void picture(QWidget* w, const char* name) {
        if (pictured_.insert(name).second) savePicture(w, QString::fromLatin1(name));
    }

    void poll() {
        // A progress dialog is pictured whenever it shows, whatever the step.
        if (auto* progress = visibleProgress())
            picture(progress, progress->windowTitle() == QStringLiteral("接続中") ? "06-progress-connecting"
                              : progress->windowTitle() == QStringLiteral("明細の確認")
                                  ? "preview-progress"
                                  : "11-progress-export");
        if (busy_ && !QApplication::activeModalWidget()) return;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (handledModal_ == modal) return;
            handledModal_ = modal;
            answerModal(modal);
            return;
        }
        handledModal_ = nullptr;
        if (busy_) return;
        step();
    }

    TxProgressForm* visibleProgress() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TxProgressForm*>(w); f && f->isVisible()) return f;
        return nullptr;
    }

    void answerModal(QWidget* modal) {
        if (auto* logon = qobject_cast<TLogonBox*>(modal)) return answerLogon(logon);
        if (auto* box = qobject_cast<TDataSentakuBox*>(modal)) return answerSelection(box);
        if (auto* settings = qobject_cast<TAppIniCreateBox*>(modal)) {
            picture(settings, "02-server-settings");
            // The picture of the computer picker shows an office's computers, not this machine's.
            const QString hosts = QDir(QDir::tempPath()).filePath(QStringLiteral("morvik-guiwalk-hosts"));
            if (FILE* f = std::fopen(hosts.toLocal8Bit().constData(), "w")) {
                std::fputs(
                    "127.0.0.1 localhost\n192.168.10.5 fileserver\n192.168.10.20 keiri-pc01\n192.168.10.21 keiri-pc02\n",
                    f);
                std::fclose(f);
                settings->setHostsFile(hosts.toStdString());
            }
            later([this, settings] {
                QTest::mouseClick(settings->btnCompShow, Qt::LeftButton);
                settings->reject();
            });
            return;
        }
        if (auto* preview = qobject_cast<TPreviewForm*>(modal)) {
            // Every schedule's tab.
            for (int t = 0; t < preview->Tabs->count(); ++t) {
                preview->Tabs->setCurrentIndex(t);
                QApplication::processEvents();
                const std::string name = "preview-" + preview->Tabs->widget(t)->objectName().toStdString();
                picture(preview, name.c_str());
            }
            preview->Tabs->setCurrentIndex(0);
            later([preview] { preview->reject(); });
            return;
        }
        if (auto* picker = qobject_cast<TComputerPicker*>(modal)) {
            picture(picker, "03-computer-picker");
            later([picker] { picker->reject(); });
            return;
        }
        if (auto* notice = qobject_cast<TMessageBox2*>(modal)) {
            picture(notice, "00-notice-login-causes");
            later([notice] { QTest::keyClick(notice, Qt::Key_Escape); });
            return;
        }
        if (auto* save = qobject_cast<QFileDialog*>(modal)) {
            picture(save, "09-save-dialog");
            later([save] { save->reject(); });
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            say("message " + box->windowTitle().toStdString() + " " + oneLine(box->text()));
            if (warningExpected_) {
                warningExpected_ = false;
                picture(box, "05b-warning-no-selection");
            }
            if (step_ == Step::Cancelling) {
                picture(box, "13-cancel-question");
                QAbstractButton* no = nullptr;
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("いいえ(&N)")) no = b;
                if (no && !options.screens.empty() && !cancelAsked_) {
                    cancelAsked_ = true;
                    later([no] { no->click(); });
                    return;
                }
            }
            if (step_ == Step::Finishing) picture(box, "12-finished");
            QAbstractButton* first = box->buttons().isEmpty() ? nullptr : box->buttons().front();
            if (box->defaultButton()) first = box->defaultButton();
            later([first] {
                if (first) first->click();
            });
            return;
        }
        say(std::string("window ") + modal->metaObject()->className());
        later([modal] {
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        });
    }

    // The real selection dialog: the row of the --data folder chosen with F12, the automatic shared-data
    // option set as asked first.
    void answerSelection(TDataSentakuBox* box) {
        later([this, box] {
            say("selection-dialog rows " + std::to_string(box->model()->count()));
            if (box->cboxKyoyuDataAuto->isVisible() &&
                box->cboxKyoyuDataAuto->isChecked() != options.autoShared)
                QTest::mouseClick(box->cboxKyoyuDataAuto, Qt::LeftButton, {}, QPoint(8, 10));
            int chosen = -1;
            for (int i = 0; i < box->model()->count(); ++i) {
                if (QString::fromStdString(box->RowFolder(i))
                        .compare(QString::fromStdString(options.data), Qt::CaseInsensitive) == 0)
                    chosen = i;
            }
            if (chosen < 0) {
                say("selection-dialog no row for " + options.data);
                QTest::keyClick(box->PerfectGrid1, Qt::Key_Escape);
                return;
            }
            box->FocusRow(chosen);
            savePicture(box, QStringLiteral("selection-standalone"));
            QTest::keyClick(box->PerfectGrid1, Qt::Key_F12);
        });
    }

    void answerLogon(TLogonBox* logon) {
        if (loginShownAt_ == 0) {
            loginShownAt_ = nowMs();
            say("login");
            if (options.times) say("time login-shown " + std::to_string(loginShownAt_ - startMs) + " ms");
        }
        if (!options.screens.empty() && !settingsShown_) {
            // The login dialog as it opens, then the client settings and their computer picker.
            settingsShown_ = true;
            later([this, logon] {
                savePicture(logon, QStringLiteral("01-login"));
                QTest::mouseClick(logon->btnCS, Qt::LeftButton);
                QTest::mouseClick(logon->btnServerSettei, Qt::LeftButton);
                QTest::mouseClick(logon->btnSA, Qt::LeftButton);
                handledModal_ = nullptr;
            });
            return;
        }
        later([logon] {
            logon->txtOpCode->clear();
            QTest::keyClicks(logon->txtOpCode, QString::fromStdString(options.operatorCode));
            QTest::keyClick(logon->txtOpCode, Qt::Key_Return);
            QTest::keyClicks(logon->txtPassword, QString::fromStdString(options.password));
            QTest::keyClick(logon->txtPassword, Qt::Key_Return);
            QTest::mouseClick(logon->OKBtn, Qt::LeftButton);
        });
    }

    void step() {
        if (!form_.isVisible() || !form_.FirstShowDone()) return;
        const QString page = form_.Wizard1->activePage();
        switch (step_) {
        case Step::Login:
            if (!options.screens.empty() && !noticeShown_) {
                // The notice of a failed connection, as the login shows it when the catalogue is missing.
                noticeShown_ = true;
                later([] {
                    TMessage2InfoRec rec = LogonConnectNotice(335544344, 0, {}, true);
                    dialogs().notice(rec);
                });
                return;
            }
            step_ = Step::Page1;
            return;
        case Step::Page1:
            picture(&form_, "04-page1-introduction");
            step_ = options.screens.empty() ? Step::Page2Select : Step::Page2Warning;
            click(form_.Button2);
            return;
        case Step::Page2Warning:
            if (page != QStringLiteral("page2")) return;
            picture(&form_, "05-page2-before-selection");
            step_ = Step::Page2Select;
            warningExpected_ = true;
            click(form_.Button2); // Next before a selection: the warning
            return;
        case Step::Page2Select:
            if (page != QStringLiteral("page2")) return;
            step_ = Step::Page2Next;
            click(form_.btnDataSentaku);
            return;
        case Step::Page2Next: {
            std::string rows;
            for (const auto& [k, v] : form_.core().DataInfoRows())
                rows += (rows.empty() ? "" : ";") + k + "=" + v;
            say("rows " + rows);
            picture(&form_, "07-page2-selected");
            step_ = form_.core().Launched() ? Step::Page5 : Step::Page4;
            click(form_.Button2);
            return;
        }
        case Step::Page4:
            if (page != QStringLiteral("page4")) return;
            if (!options.out.empty()) form_.Edit4a->setText(QString::fromStdString(options.out));
            picture(&form_, "08-page4-output-file");
            if (!options.screens.empty() && !saveShown_) {
                saveShown_ = true;
                click(form_.BitBtn4a);
                return;
            }
            step_ = Step::Page5;
            click(form_.Button2);
            return;
        case Step::Page5: {
            if (page != QStringLiteral("page5")) return;
            say("summary " + oneLine(form_.Memo5b->toPlainText()).substr(0));
            picture(&form_, "10-page5-summary");
            if (!options.screens.empty() && !previewShown_) {
                previewShown_ = true;
                click(form_.btnPreview);
                return;
            }
            if (options.cancel || (!options.screens.empty() && !cancelAsked_)) {
                step_ = Step::Cancelling;
                click(form_.btnCancel);
                return;
            }
            step_ = Step::Finishing;
            finishPressedAt_ = nowMs();
            click(form_.Button2);
            return;
        }
        case Step::Cancelling:
            // After a "No" to the question the walk goes on to Finish.
            if (!options.cancel && cancelAsked_) step_ = Step::Page5;
            return;
        case Step::Finishing:
        case Step::Done:
            return;
        }
    }

public:
    void formClosed() {
        if (options.times && finishPressedAt_ > 0)
            say("time finish-to-close " + std::to_string(nowMs() - finishPressedAt_) + " ms");
    }

private:
    TForm1& form_;
    QTimer timer_;
    Step step_ = Step::Login;
    int busy_ = 0; // actions started and not yet returned (an action may open a modal loop that runs another)
    // The modal window answered last; a window at the same address later is another one.
    QPointer<QWidget> handledModal_;
    double loginShownAt_ = 0;
    double finishPressedAt_ = 0;
    bool settingsShown_ = false;
    bool noticeShown_ = false;
    bool saveShown_ = false;
    bool previewShown_ = false;
    bool cancelAsked_ = false;
    bool warningExpected_ = false;
    std::set<std::string> pictured_;
};

// Reports when the main form closes, for the time from Finish to the closed form.
class CloseWatch : public QObject {
public:
    CloseWatch(Driver& d) : driver_(d) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide) driver_.formClosed();
        return QObject::eventFilter(o, e);
    }

private:
    Driver& driver_;
};

const char* const kUsage =
    "usage: morvik-guiwalk --operator <code> --password-file <file> --data <folder> [--out <file>]\n"
    "                      [--screens <folder> [--screens-prefix <text>]] [--times] [--cancel]\n"
    "                      [--real-selection [--auto-shared]] [-- <launch argument>]\n";

int usage(const std::string& what) {
    std::fprintf(stderr, "morvik-guiwalk: %s\n%s", what.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    startMs = nowMs();
    if (const char* t0 = std::getenv("MORVIK_BENCH_T0")) startMs = std::strtod(t0, nullptr) / 1e6;
    std::string passwordFile;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--") {
            options.wizardArgs.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        bool ok = true;
        if (a == "--operator")
            ok = value(options.operatorCode);
        else if (a == "--password-file")
            ok = value(passwordFile);
        else if (a == "--data")
            ok = value(options.data);
        else if (a == "--out")
            ok = value(options.out);
        else if (a == "--screens")
            ok = value(options.screens);
        else if (a == "--screens-prefix")
            ok = value(options.screensPrefix);
        else if (a == "--times")
            options.times = true;
        else if (a == "--cancel")
            options.cancel = true;
        else if (a == "--real-selection")
            options.realSelection = true;
        else if (a == "--auto-shared")
            options.autoShared = true;
        else if (a == "--timeout") {
            std::string t;
            ok = value(t);
            options.timeoutSeconds = std::max(1, std::atoi(t.c_str()));
        } else
            return usage("unknown argument " + a);
        if (!ok) return usage(a + " needs a value");
    }
    if (options.operatorCode.empty() || passwordFile.empty() || options.data.empty())
        return usage("--operator, --password-file and --data are required");
    std::ifstream in(passwordFile);
    if (!in || !std::getline(in, options.password)) return usage("cannot read the password file");
    if (!options.screens.empty()) QDir().mkpath(QString::fromStdString(options.screens));

    if (!options.realSelection) RegisterProcessClass<StandInSelection>(ProcessDataSenkaku);
    std::unique_ptr<Driver> driver;
    std::unique_ptr<CloseWatch> watch;
    TRendoHooks hooks;
    hooks.mainFormReady = [&](TForm1& form) {
        driver = std::make_unique<Driver>(form);
        watch = std::make_unique<CloseWatch>(*driver);
        form.installEventFilter(watch.get());
    };
    std::vector<std::string> wizardArgv{argv[0]};
    wizardArgv.insert(wizardArgv.end(), options.wizardArgs.begin(), options.wizardArgs.end());
    std::vector<char*> cargv;
    for (std::string& s : wizardArgv)
        cargv.push_back(s.data());
    cargv.push_back(nullptr);
    const int result = RunRendo(static_cast<int>(wizardArgv.size()), cargv.data(), hooks);
    // The driver's timer belongs to the application object, which is gone now.
    (void)driver.release();
    (void)watch.release();
    say("closed " + std::to_string(result));
    return result;
}
