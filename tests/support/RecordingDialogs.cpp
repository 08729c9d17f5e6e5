/*
 * Answers dialog questions from a queue of scripted results, falling back to the first button, and
 * keeps every message, notice and progress dialog for assertions. Each progress dialog shares a
 * RecordedProgress with the recorder through a shared_ptr, so the record outlives the dialog. The
 * constructor installs the recorder for the process; the destructor removes it only while it is
 * still the one installed.
 */
#include "RecordingDialogs.h"

namespace morvik::test {

namespace {

MsgResult firstButton(MsgButtons b) {
    switch (b) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
        return MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::Yes:
        return MsgResult::Yes;
    }
    // Reached only for a value outside the listed enumerators.
    return MsgResult::Ok;
}

class RecordingProgress final : public ProgressDialog {
public:
    RecordingProgress(std::shared_ptr<RecordedProgress> rec, bool cancelled)
        : rec_(std::move(rec)), cancelled_(cancelled) {}
    // A dialog destroyed without close() is still recorded as closed if it was shown.
    ~RecordingProgress() override { close(); }
    void setCaption(const std::string& caption) override { rec_->caption = caption; }
    void setInfoLabel(const std::string& text) override {
        rec_->infoLabel = text;
        rec_->infoHistory.push_back(text);
    }
    void setAviFile(const std::string& path) override { rec_->aviFile = path; }
    void setCancelBtnShow(bool show) override { rec_->cancelBtnShow = show; }
    void show() override {
        rec_->shown = true;
        rec_->closed = false;
        rec_->animeActive = true;
    }
    // The animation can only be turned on while the dialog has been shown.
    void setAnimeActive(bool active) override { rec_->animeActive = active && rec_->shown; }
    // Cancel is reported only after show(), so a check made before the dialog appears sees no
    // cancel.
    bool cancelled() const override { return rec_->shown && cancelled_; }
    void close() override {
        // closed is set only for a dialog that was shown; the animation stops either way.
        if (rec_->shown) rec_->closed = true;
        rec_->animeActive = false;
    }

private:
    std::shared_ptr<RecordedProgress> rec_;
    bool cancelled_;
};

} // namespace

RecordingDialogs::RecordingDialogs() {
    setDialogs(this);
}

RecordingDialogs::~RecordingDialogs() {
    // Another Dialogs installed after this one is left in place.
    if (&dialogs() == this) setDialogs(nullptr);
}

MsgResult RecordingDialogs::next(MsgButtons buttons) {
    // With the queue empty, the first button answers: Ok for Ok and OkCancel, Yes for YesNo and
    // Yes.
    if (answers_.empty()) return firstButton(buttons);
    MsgResult r = answers_.front();
    answers_.pop_front();
    return r;
}

MsgResult RecordingDialogs::message(MsgKind kind, const std::string& text, MsgButtons buttons) {
    MsgResult r = next(buttons);
    messages_.push_back({kind, text, buttons, r});
    return r;
}

MsgResult RecordingDialogs::notice(TMessage2InfoRec& rec) {
    MsgResult r = next(rec.buttons);
    // The agreement state is written back only for notices that ask for agreement and carry its
    // text.
    if (rec.agreementMode != 0 && !rec.agreementText.empty()) rec.agreementResult = agreement_;
    // Recorded after agreementResult is set, so the record shows the value the caller got.
    notices_.push_back(rec);
    return r;
}

std::unique_ptr<ProgressDialog> RecordingDialogs::progress() {
    auto rec = std::make_shared<RecordedProgress>();
    progresses_.push_back(rec);
    // The cancel flag is copied at creation; a later setProgressCancelled() leaves dialogs already
    // made unchanged.
    return std::make_unique<RecordingProgress>(rec, progressCancelled_);
}

std::vector<std::string> RecordingDialogs::texts() const {
    std::vector<std::string> t;
    for (const auto& m : messages_)
        t.push_back(m.text);
    return t;
}

std::string RecordingDialogs::lastText() const {
    return messages_.empty() ? std::string() : messages_.back().text;
}

// The agreement, cancel and busy settings are kept; only queued answers and records go.
void RecordingDialogs::clear() {
    answers_.clear();
    messages_.clear();
    notices_.clear();
    progresses_.clear();
}

const char* kindName(MsgKind kind) {
    switch (kind) {
    case MsgKind::Warning:
        return "warning";
    case MsgKind::Error:
        return "error";
    case MsgKind::Information:
        return "information";
    case MsgKind::Confirmation:
        return "confirmation";
    }
    return "";
}

} // namespace morvik::test
