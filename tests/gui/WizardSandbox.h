#pragma once
// A private installation for the main form's tests: the database sandbox (catalogue with operator 10, company
// data sets, recording dialogs, the database module), AppInfo.ini beside the sandbox's program, the registry
// store with the installed accounting product, and a stand-in for the data selection process that chooses
// the folder a test names. WizardForm is the main form over its core, created as the entry creates it, with
// the login answered as successful.

#include "../support/DmSandbox.h"
#include "GuiTestUtil.h"
#include "app/ProcessRegistry.h"
#include "app/WizardCore.h"
#include "app/forms/MainForm.h"
#include "controls/forms/xWizard.h"
#include "database/records/SysRegSettings.h"
#include "dataselect/DataSelect.h"
#include "demo/LedgerGenerator.h"
#include "platform/WindowChannel.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvik::test {

// The selection process of the tests: records its parameters and answers as a user would.
struct SelectionScript {
    std::vector<std::vector<std::string>> params;      // one entry per opening
    std::vector<std::string> choices;                  // the folder chosen at each opening; "" cancels
    std::vector<std::string> dataPathSeen;             // DataPath while the dialog was open, per opening
    std::map<std::string, TDataSentakuChoice> details; // the code and names answered with a folder
    std::size_t next = 0;
};
inline SelectionScript& selectionScript() {
    static SelectionScript s;
    return s;
}

class StandInSelection : public TProcessInstance, public IProcessForm {
public:
    void SetParams(const std::vector<std::string>& lines) override {
        selectionScript().params.push_back(lines);
    }
    int Execute(bool) override {
        SelectionScript& s = selectionScript();
        s.dataPathSeen.push_back(Env().DataPath);
        chosen_.clear();
        if (s.next >= s.choices.size() || s.choices[s.next].empty()) {
            ++s.next;
            return 2; // cancelled
        }
        chosen_ = s.choices[s.next++];
        return 1;
    }
    std::vector<std::string> Answer() const override {
        if (chosen_.empty()) return {};
        const auto& details = selectionScript().details;
        if (const auto d = details.find(chosen_); d != details.end())
            return DataSentakuAnswerLines(d->second);
        return DataSentakuAnswerLines(FolderChoice(chosen_, chosen_));
    }

private:
    std::string chosen_;
};

inline std::string sandboxAppInfo(const std::string& oem = "Tolvan") {
    return "[Application]\nOEM=" + oem +
           "\nRegKey=SOFTWARE\\Tolvan\n"
           "[Zaimu]\nAppName=tlvzaimu\nAppTitle=Brevant財務\nRegKey=TlvZaimu\nHomeDir=TolvanZaimu\nServerDir=\\TolvanZaimu\\data\nDataDefFile=tlvaccdef.fdb\nDataFile=tlvacc.fdb\nDataInitFile=acc%"
           "d.gbk\n";
}

// Assets of the demo's kind in the company data set of `folder`, for the fiscal year 2023-04-01 to
// 2024-03-31.
inline void addDemoAssets(const std::string& folder, int count) {
    FbAttachment att;
    att.open(DmSandbox::companyFile(folder), FbFixture::params());
    demo::LedgerSpec spec;
    spec.count = count;
    spec.year.kishu = platform::encodeDate(2023, 4, 1);
    spec.year.kimatu = platform::encodeDate(2024, 3, 31);
    demo::GenerateLedger(att, spec);
    att.detach();
}

class WizardSandbox {
public:
    explicit WizardSandbox(const std::string& productVersion = "9.3.1") {
        db.box.writeAppInfo(sandboxAppInfo());
        writeRegistry(productVersion);
        ClearProcessRegistry();
        RegisterProcessClass<StandInSelection>(ProcessDataSenkaku);
        selectionScript() = SelectionScript{};
        SysDef() = TSysDefSettings{};
        // The sandbox's operator 10 is the administrator, as the login would have set.
        Env().JobLevel = 9;
        Env().LoginCode = 10;
    }
    ~WizardSandbox() {
        ClearProcessRegistry();
        selectionScript() = SelectionScript{};
        SysDef() = TSysDefSettings{};
    }
    WizardSandbox(const WizardSandbox&) = delete;
    WizardSandbox& operator=(const WizardSandbox&) = delete;

    // The installed accounting product (its registry entry); an empty version is written as such.
    void writeRegistry(const std::string& version) const {
        db.box.writeWindowsText(db.box.dir("registry.ini"),
                                "[SOFTWARE\\Tolvan\\TlvZaimu09]\nProduct=Brevant財務\nVersion=" + version +
                                    "\n");
    }
    std::string exePath() const { return db.box.exePath(); }
    std::string documents() const { return db.box.dir("docs"); }

    DmSandbox db;
};

// The main form as the entry creates it, with a login that connects the catalogue without its dialog (the
// sandbox's operator is logged in already).
class WizardForm {
public:
    explicit WizardForm(const WizardSandbox& s, std::vector<std::string> args = {})
        : core(std::make_unique<TLinkWizard>()), form(std::make_unique<TForm1>(*core)) {
        created = form->FormCreate(args, s.exePath());
        form->Login = [] { return DM().fnAccDefConnected(Env().ServerHost, true); };
        form->Terminate = [this] { terminated = true; };
    }
    // Destroys the form as the entry does at the end of the run.
    void destroy() {
        form.reset();
        core.reset();
    }
    ~WizardForm() { destroy(); }

    // Shows the form and waits for the first showing (the login and the operator's settings).
    bool show() {
        form->show();
        return waitFor([this] { return form->FirstShowDone(); });
    }
    QString page() const { return form->Wizard1->activePage(); }
    void next() { QTest::mouseClick(form->Button2, Qt::LeftButton); }
    void back() { QTest::mouseClick(form->Button1, Qt::LeftButton); }
    void selectData() { QTest::mouseClick(form->btnDataSentaku, Qt::LeftButton); }
    QStringList pages() const {
        QStringList p;
        for (int i = 0; i < form->Wizard1->count(); ++i)
            p << form->Wizard1->pageName(i);
        return p;
    }
    // The rows of the data information list as "name=value".
    QStringList rows() const {
        QStringList r;
        for (int i = 0; i < form->listDataInfo->rowCount(); ++i)
            r << form->listDataInfo->item(i, 0)->text() + QLatin1Char('=') +
                     form->listDataInfo->item(i, 1)->text();
        return r;
    }
    QString summary() const { return form->Memo5b->toPlainText(); }

    std::unique_ptr<TLinkWizard> core;
    std::unique_ptr<TForm1> form;
    TFormCreateResult created;
    bool terminated = false;
};

// Everything a launching window received until now.
inline std::vector<std::string> received(platform::WindowChannelListener& l) {
    std::vector<std::string> out;
    while (auto m = l.receive(0))
        out.push_back(*m);
    return out;
}

} // namespace morvik::test
