/*
 * Puts the dialog seam to use. ShowProgress sets up and shows a progress handle from whatever
 * dialogs() returns, and prepare fills a notice record by kind. TextDialogs writes every message
 * and notice to standard error through displayText and answers from its decline_ and
 * noticesAreErrors_ flags. Its progress handles are TextProgress objects that only print their
 * information text when shown.
 */
#include "settings/Dialogs.h"

#include "platform/Paths.h"
#include "settings/Environment.h"

#include <cstdio>

namespace morvik {

std::unique_ptr<ProgressDialog> ShowProgress(const TEnvironment& env, const std::string& caption,
                                             const std::string& info, bool cancelButton) {
    // Every setting is made before show(), since the text progress prints its information text
    // only at that moment.
    auto progress = dialogs().progress();
    progress->setCaption(caption);
    progress->setInfoLabel(info);
    progress->setAviFile(platform::joinPath(env.ExeDir, "progress.avi"));
    progress->setCancelBtnShow(cancelButton);
    progress->show();
    return progress;
}

// Kinds 0 to 3 get the same titles kindLabel gives Warning to Confirmation, and only kind 3 gets
// OK and Cancel. Any other kind keeps its number with an empty title and the OK button.
TMessage2InfoRec TMessage2InfoRec::prepare(int kind) {
    TMessage2InfoRec r;
    r.kind = kind;
    switch (kind) {
    case 0:
        r.title = "警告";
        r.buttons = MsgButtons::Ok;
        break;
    case 1:
        r.title = "エラー";
        r.buttons = MsgButtons::Ok;
        break;
    case 2:
        r.title = "情報";
        r.buttons = MsgButtons::Ok;
        break;
    case 3:
        r.title = "確認";
        r.buttons = MsgButtons::OkCancel;
        break;
    default:
        break;
    }
    return r;
}

std::string ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "不明なエラーが発生しました。";
    }
}

std::string displayText(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}

namespace {

// A value outside the four kinds gets an empty label.
const char* kindLabel(MsgKind k) {
    switch (k) {
    case MsgKind::Warning:
        return "警告";
    case MsgKind::Error:
        return "エラー";
    case MsgKind::Information:
        return "情報";
    case MsgKind::Confirmation:
        return "確認";
    }
    return "";
}

class TextProgress final : public ProgressDialog {
public:
    void setCaption(const std::string&) override {}
    void setInfoLabel(const std::string& text) override { info_ = text; }
    void setAviFile(const std::string&) override {}
    void setCancelBtnShow(bool) override {}
    void show() override {
        if (!info_.empty()) std::fprintf(stderr, "%s\n", displayText(info_).c_str());
    }
    void setAnimeActive(bool) override {}
    // Never cancelled, so work run under a text progress always runs to its end.
    bool cancelled() const override { return false; }
    void close() override {}

private:
    std::string info_;
};

} // namespace

MsgResult TextDialogs::message(MsgKind kind, const std::string& text, MsgButtons buttons) {
    std::fprintf(stderr, "[%s] %s\n", kindLabel(kind), displayText(text).c_str());
    // A one-button set always returns its button; decline_ picks the second answer only for
    // OkCancel and YesNo.
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgResult::Ok;
    case MsgButtons::Yes:
        return MsgResult::Yes;
    case MsgButtons::OkCancel:
        return decline_ ? MsgResult::Cancel : MsgResult::Ok;
    case MsgButtons::YesNo:
        return decline_ ? MsgResult::No : MsgResult::Yes;
    }
    return MsgResult::Ok;
}

MsgResult TextDialogs::notice(TMessage2InfoRec& rec) {
    // noticesAreErrors_ replaces the record's title by the error label; the record's agreement
    // fields are left as they are.
    std::fprintf(stderr, "[%s]", noticesAreErrors_ ? kindLabel(MsgKind::Error) : rec.title.c_str());
    for (const auto& l : rec.lines)
        if (!l.text.empty()) std::fprintf(stderr, " %s\n", displayText(l.text).c_str());
    return rec.buttons == MsgButtons::OkCancel && decline_ ? MsgResult::Cancel : MsgResult::Ok;
}

std::unique_ptr<ProgressDialog> TextDialogs::progress() {
    return std::make_unique<TextProgress>();
}

} // namespace morvik
