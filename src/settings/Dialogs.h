#pragma once
// The one seam through which the core shows anything: message boxes, notices and the progress dialog.
// The GUI installs a Qt implementation, the batch entry a text one, tests a recording one.

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace morvik {

struct TEnvironment;

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, Yes };
enum class MsgResult { None, Ok, Cancel, Yes, No };

// Notice record of the notice dialog (TMessageBox2).
struct TMessage2InfoLine {
    std::string text;
    unsigned colour = 0; // Windows colour value (0x00BBGGRR), 0 = default text colour
    std::string link;    // a line with a link target is drawn as a link
};

struct TMessage2InfoRec {
    int messageNo = 0; // 0 = free message
    int kind = 2;      // 0 warning, 1 error, 2 information, 3 confirmation
    MsgButtons buttons = MsgButtons::Ok;
    std::string title;
    std::array<TMessage2InfoLine, 10> lines{};
    int agreementMode = 0;
    std::string agreementText;
    bool agreementResult = false;

    // Preparation for a kind: title and buttons by kind, everything else cleared.
    static TMessage2InfoRec prepare(int kind);
};

// Handle of one showing of the progress dialog (TxAnimeProgressDialog). Closing happens at the latest when
// the handle is destroyed, so the owner window is always enabled again.
class ProgressDialog {
public:
    virtual ~ProgressDialog() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setInfoLabel(const std::string& text) = 0;
    virtual void setAviFile(const std::string& path) = 0;
    virtual void setCancelBtnShow(bool show) = 0;
    virtual void show() = 0;
    virtual void setAnimeActive(bool active) = 0;
    virtual bool cancelled() const = 0;
    virtual void close() = 0;
    // Runs long work while the dialog shows. The GUI runs it on a worker thread and keeps the dialog
    // painted and animated meanwhile; whatever the work shows goes through the dialog seam. An exception of
    // the work is raised again to the caller. Here it simply runs.
    virtual void runWork(const std::function<void()>& work) { work(); }
};

// The progress dialog as the program shows it, shown: `caption`, the information text `info`, the clip
// "progress.avi" of the program's folder, and the cancel button when `cancelButton` is set.
std::unique_ptr<ProgressDialog> ShowProgress(const TEnvironment& env, const std::string& caption,
                                             const std::string& info, bool cancelButton = false);

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A standard message box. `text` uses "\r" for line breaks.
    virtual MsgResult message(MsgKind kind, const std::string& text, MsgButtons buttons) = 0;
    // The notice dialog; stores the agreement state into the record; returns the modal result.
    virtual MsgResult notice(TMessage2InfoRec& rec) = 0;
    virtual std::unique_ptr<ProgressDialog> progress() = 0;
    // Hourglass cursor on or off (no-op outside the GUI).
    virtual void setBusyCursor(bool busy) { (void)busy; }
    virtual bool busyCursor() const { return false; }
};

// The seam of the application state (CoreState): the installed one, else a text implementation that
// writes to standard error and answers OK/Yes.
Dialogs& dialogs();
// Installs `d` (not owned) into the application state; nullptr restores the text implementation.
void setDialogs(Dialogs* d);

// The busy cursor for the life of an operation.
class TBusyCursor {
public:
    TBusyCursor() { dialogs().setBusyCursor(true); }
    ~TBusyCursor() { dialogs().setBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Convenience wrappers used throughout the core.
inline MsgResult showMessage(MsgKind kind, const std::string& text, MsgButtons buttons = MsgButtons::Ok) {
    return dialogs().message(kind, text, buttons);
}

// Text implementation for the batch entry: prints every text (line breaks "\r" shown as new lines) to a
// stream and answers with the first button (OK/Yes), or with `declineQuestions` Cancel/No. With
// `noticesAreErrors` a notice is tagged as an error whatever its kind (where every notice ends the run).
class TextDialogs final : public Dialogs {
public:
    explicit TextDialogs(bool declineQuestions = false, bool noticesAreErrors = false)
        : decline_(declineQuestions), noticesAreErrors_(noticesAreErrors) {}
    MsgResult message(MsgKind kind, const std::string& text, MsgButtons buttons) override;
    MsgResult notice(TMessage2InfoRec& rec) override;
    std::unique_ptr<ProgressDialog> progress() override;

private:
    bool decline_;
    bool noticesAreErrors_;
};

// The message of an exception for the user: its own text, or "不明なエラーが発生しました。" for one without.
std::string ExceptionText(const std::exception_ptr& error);

// "\r" -> "\n" for display outside message boxes.
std::string displayText(const std::string& text);

} // namespace morvik
