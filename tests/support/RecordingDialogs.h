#pragma once
// A Dialogs implementation for tests: answers with scripted choices and records everything shown, so a
// test can assert the exact texts a failure produces. Installed for its lifetime.

#include "settings/Dialogs.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace morvik::test {

struct RecordedMessage {
    MsgKind kind;
    std::string text;
    MsgButtons buttons;
    MsgResult answer;
};

struct RecordedProgress {
    std::string caption;
    std::string infoLabel;                // the latest information line
    std::vector<std::string> infoHistory; // every information line set, in order
    std::string aviFile;
    bool cancelBtnShow = true;
    bool shown = false;
    bool closed = false;
    bool animeActive = false;
};

class RecordingDialogs final : public Dialogs {
public:
    // Installs itself as the process's dialogs; the destructor restores the default ones.
    RecordingDialogs();
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    // Answers for the next questions (messages and notices, in the order they are asked). Without a
    // scripted answer the first button is taken (OK or Yes).
    void answer(MsgResult r) { answers_.push_back(r); }
    void answers(std::initializer_list<MsgResult> rs) { answers_.insert(answers_.end(), rs); }
    // The state of the agreement check box when a notice closes.
    void setAgreement(bool checked) { agreement_ = checked; }
    // Whether progress dialogs report that Cancel was pressed.
    void setProgressCancelled(bool cancelled) { progressCancelled_ = cancelled; }

    MsgResult message(MsgKind kind, const std::string& text, MsgButtons buttons) override;
    MsgResult notice(TMessage2InfoRec& rec) override;
    std::unique_ptr<ProgressDialog> progress() override;
    void setBusyCursor(bool busy) override { busy_ = busy; }
    bool busyCursor() const override { return busy_; }

    const std::vector<RecordedMessage>& messages() const { return messages_; }
    // The texts of all messages, in order.
    std::vector<std::string> texts() const;
    // The last message's text; empty when none was shown.
    std::string lastText() const;
    const std::vector<TMessage2InfoRec>& notices() const { return notices_; }
    // One entry per progress dialog created, kept after the dialog is gone.
    const std::vector<std::shared_ptr<RecordedProgress>>& progresses() const { return progresses_; }
    void clear();

private:
    MsgResult next(MsgButtons buttons);

    std::deque<MsgResult> answers_;
    bool agreement_ = false;
    bool progressCancelled_ = false;
    bool busy_ = false;
    std::vector<RecordedMessage> messages_;
    std::vector<TMessage2InfoRec> notices_;
    std::vector<std::shared_ptr<RecordedProgress>> progresses_;
};

// Display name of a kind, for readable assertions.
const char* kindName(MsgKind kind);

} // namespace morvik::test
