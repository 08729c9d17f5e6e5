// The process registry and the host's launcher: parameter lines with the window style, the modal result,
// unregistered names and classes without the launch interface, a second registration of a class, launches
// refused while one runs, and the menu callback.
#include "../support/RecordingDialogs.h"
#include "app/ProcessRegistry.h"
#include "database/module/AppState.h"
#include "database/module/DataCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik {
namespace {

// What the stand-in forms saw.
struct Seen {
    // The lines SetParams received, already split apart, with any style line the launcher
    // appended.
    std::vector<std::string> params;
    bool modal = false;
    int executed = 0;
    int alive = 0;
    // Starts true, so false proves that Execute ran and saw no busy cursor at that moment.
    bool busyDuringExecute = true;
    // Result of the launch made from inside Execute; stays 0 when no nested name is set.
    int nestedLaunch = 0;
};
// Global because the registry, not the test, creates the forms; SetUp resets it before each test.
Seen seen;

// Counts itself in seen.alive while it exists, so a test can tell whether the launcher freed it.
// last points at the newest instance, so a test can close a modeless form by hand.
class StandInForm : public TProcessInstance, public IProcessForm {
public:
    StandInForm() {
        ++seen.alive;
        last = this;
    }
    ~StandInForm() override { --seen.alive; }
    int Execute(bool modal) override {
        ++seen.executed;
        seen.modal = modal;
        seen.busyDuringExecute = dialogs().busyCursor();
        // A launch from within a launched modal form (the selection's new-data command) goes ahead.
        if (!nested.empty()) seen.nestedLaunch = LaunchProcess(nested, 1, "");
        // The static result is what a modal launch hands back, so tests set it before launching.
        return result;
    }
    void SetParams(const std::vector<std::string>& lines) override { seen.params = lines; }
    static int result;
    static StandInForm* last;
    static std::string nested;
};
int StandInForm::result = 1;
std::string StandInForm::nested;
StandInForm* StandInForm::last = nullptr;

// Same behaviour under another class, used to see which class a registered name creates.
class OtherForm : public StandInForm {};

// A class without the launch interface.
class PlainObject : public TProcessInstance {
public:
    PlainObject() { ++seen.alive; }
    ~PlainObject() override { --seen.alive; }
};

class ProcessRegistryTest : public ::testing::Test {
protected:
    // Clearing the registry and the statics keeps registrations and results from one test out of
    // the next; TearDown clears the registry again.
    void SetUp() override {
        ClearProcessRegistry();
        seen = Seen{};
        StandInForm::result = 1;
        StandInForm::nested.clear();
    }
    void TearDown() override { ClearProcessRegistry(); }
    // One per test; texts(), messages() and busyCursor() report what the launcher did through the
    // dialogs.
    test::RecordingDialogs dialogs_;
};

TEST_F(ProcessRegistryTest, ModalLaunchHandsTheLinesWithFormStyle2AndReturnsTheModalResult) {
    RegisterProcessClass<StandInForm>("SzDataSenkaku");
    StandInForm::result = 2;
    StandInForm::nested = "SzKihonWiz"; // not registered in this program
    // Mode 1 is modal: the text is split at each carriage return, and FormStyle=2 is appended as
    // the last line.
    const int r = LaunchProcess("SzDataSenkaku", 1,
                                "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=9");
    EXPECT_EQ(r, 2);
    EXPECT_EQ(seen.params, (std::vector<std::string>{"SyoriType=3", "JyokenSet=1", "DataType=-13",
                                                     "CodeType=0", "DataVerMajor=9", "FormStyle=2"}));
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.alive, 0) << "a modal form is gone when the launch returns";
    // A launch inside the launched form is tried, and a missing process is told, not passed over in silence.
    EXPECT_EQ(seen.nestedLaunch, -1);
    EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{MsgNoProcessInterface});
    EXPECT_FALSE(seen.busyDuringExecute) << "no hourglass over the launched form";
    EXPECT_FALSE(dialogs_.busyCursor());
}

TEST_F(ProcessRegistryTest, StyleLineByMode) {
    RegisterProcessClass<StandInForm>("P");
    // Mode 0 is modeless: the trailing carriage return and newline leave no empty line,
    // FormStyle=0 is appended, and the call answers 1.
    EXPECT_EQ(LaunchProcess("P", 0, "A=1\r\n"), 1);
    EXPECT_EQ(seen.params, (std::vector<std::string>{"A=1", "FormStyle=0"}));
    EXPECT_FALSE(seen.modal);
    EXPECT_EQ(seen.alive, 1) << "a modeless form that showed lives on";
    // Deleting the form by hand stands in for closing it, so alive returns to 0 before the next
    // launch.
    delete StandInForm::last; // what the form does when it closes
    // Mode 3 with newline separators gets no style line.
    LaunchProcess("P", 3, "A=1\nB=2");
    EXPECT_EQ(seen.params, (std::vector<std::string>{"A=1", "B=2"})) << "no style line for other modes";
}

TEST_F(ProcessRegistryTest, UnknownNamesAndClassesWithoutTheInterfaceShowTheErrorAndAnswerMinusOne) {
    RegisterProcessClass<PlainObject>("SzPlain");
    // An unregistered name, a class without IProcessForm, and a lower-case name, none of which
    // yields a form in this test.
    for (const char* name : {"SzKihonWiz", "SzPlain", "szdatasenkaku"}) {
        SCOPED_TRACE(name);
        dialogs_.clear();
        EXPECT_EQ(LaunchProcess(name, 1, "SyoriType=3"), -1);
        ASSERT_EQ(dialogs_.messages().size(), 1u);
        EXPECT_EQ(dialogs_.messages()[0].kind, MsgKind::Error);
        EXPECT_EQ(dialogs_.messages()[0].text, "処理を起動するためのインターフェースが実装されていません。\r"
                                               "ライブラリのロードに失敗した可能性があります。");
        EXPECT_FALSE(dialogs_.busyCursor());
    }
    EXPECT_EQ(seen.alive, 0) << "the instance without the interface is freed";
    dialogs_.clear();
    // An empty name also answers -1, but shows no message.
    EXPECT_EQ(LaunchProcess("", 1, ""), -1);
    EXPECT_TRUE(dialogs_.messages().empty()) << "an empty name is refused silently";
}

TEST_F(ProcessRegistryTest, AClassRegisteredTwiceKeepsItsFirstName) {
    // After all three calls, First still creates a form and Second creates an OtherForm.
    RegisterProcessClass<StandInForm>("First");
    RegisterProcessClass<StandInForm>("Second");
    RegisterProcessClass<OtherForm>("Second");
    EXPECT_NE(CreateProcessForm("First"), nullptr);
    auto second = CreateProcessForm("Second");
    EXPECT_NE(dynamic_cast<OtherForm*>(second.get()), nullptr)
        << "the second name belongs to the other class";
}

TEST_F(ProcessRegistryTest, ALaunchIsRefusedWhileTheHourglassShows) {
    RegisterProcessClass<StandInForm>("P");
    // The busy cursor of another operation blocks the launch: it answers -1, Execute never runs,
    // and no message appears.
    dialogs_.setBusyCursor(true);
    EXPECT_EQ(LaunchProcess("P", 1, ""), -1);
    EXPECT_EQ(seen.executed, 0);
    EXPECT_TRUE(dialogs_.messages().empty());
    EXPECT_TRUE(dialogs_.busyCursor()) << "the other operation's hourglass stays";
}

TEST_F(ProcessRegistryTest, HooksAreInstalledAndRemovedTogether) {
    RegisterProcessClass<StandInForm>("P");
    // Installs the launch and menu hooks in appState() and the data-check hook;
    // RemoveFrameworkHooks must clear all three.
    InstallFrameworkHooks();
    ASSERT_TRUE(appState().hooks.ProcessLaunch);
    ASSERT_TRUE(appState().hooks.MenuCallback);
    EXPECT_TRUE(appState().dataCheck.hook);
    // The hook takes name, mode and parameters plus a pointer, passed here as null; P runs modal
    // and answers the form's result of 1.
    EXPECT_EQ(appState().hooks.ProcessLaunch("P", 1, "", nullptr), 1);
    // Each of these commands answers 0 for this menu name.
    for (int command : {MenuOpenProcessCount, MenuProgramName, 4})
        EXPECT_EQ(appState().hooks.MenuCallback(command, "SorvaneMenu"), 0);
    RemoveFrameworkHooks();
    EXPECT_FALSE(appState().hooks.ProcessLaunch);
    EXPECT_FALSE(appState().hooks.MenuCallback);
    EXPECT_FALSE(appState().dataCheck.hook);
}

} // namespace
} // namespace morvik
