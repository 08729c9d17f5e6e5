#pragma once
// The Qt side of the dialog seam: message boxes, the notice dialog (TMessageBox2) and the animated progress
// dialog (TxAnimeProgressDialog). Every call may come from a worker thread: it is then handed to the
// user-interface thread, which shows the dialog, and the worker waits for the answer. The progress dialog
// runs long work on a worker thread while the dialog stays painted and animated.

#include "controls/forms/xAnimeProgressDialog.h"
#include "settings/Dialogs.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace morvik {

// "\r" (and "\r\n") of a message text as the line breaks Qt shows.
QString toDisplayText(const std::string& text);

// The notice dialog: title, icon by kind, up to ten lines (colour, optional link), up to three buttons and
// the optional agreement check box.
class TMessageBox2 : public QDialog {
    Q_OBJECT
public:
    explicit TMessageBox2(QWidget* parent = nullptr);
    void apply(const TMessage2InfoRec& rec);
    bool agreementChecked() const;
    MsgResult modalResult() const { return result_; }
    // The text Ctrl+C puts on the clipboard.
    QString clipboardText() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void finishWith(MsgResult r);

    std::array<QLabel*, 10> lines_{};
    QLabel* icon_ = nullptr;
    QCheckBox* agreement_ = nullptr;
    std::vector<QPushButton*> buttons_;
    MsgResult result_ = MsgResult::Cancel;
    QString title_;
    std::array<QString, 10> lineTexts_;
};

class QtDialogs final : public Dialogs {
public:
    // `owner`: the main window, parent of the message boxes and notices and disabled while a progress
    // dialog is shown (a box asked meanwhile stands over the progress dialog). May be set later.
    explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    ~QtDialogs() override;
    void setOwner(QWidget* owner) { owner_ = owner; }
    QWidget* owner() const { return owner_; }

    MsgResult message(MsgKind kind, const std::string& text, MsgButtons buttons) override;
    MsgResult notice(TMessage2InfoRec& rec) override;
    std::unique_ptr<ProgressDialog> progress() override;
    void setBusyCursor(bool busy) override;
    bool busyCursor() const override { return busy_; }

    // The window a message box or notice stands over: the modal dialog the user works in, else the owner
    // while it is enabled, else a progress dialog that is showing, else none.
    QWidget* boxParent() const;

private:
    MsgResult showMessage(MsgKind kind, const std::string& text, MsgButtons buttons);
    MsgResult showNotice(TMessage2InfoRec& rec);
    void applyBusyCursor(bool busy);

    QPointer<QWidget> owner_;
    bool busy_ = false;
};

// Window titles of the message kinds.
QString kindTitle(MsgKind kind);

} // namespace morvik
