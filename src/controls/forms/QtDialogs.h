#pragma once
// The Qt side of the dialog seam: message boxes, the notice dialog (TMessageBox2) and the animated progress
// dialog (TxAnimeProgressDialog's window, TxProgressForm).

#include "settings/Dialogs.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>

class QCheckBox;
class QLabel;
class QMovie;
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

// The progress window: caption, animation, information line and optional Cancel button.
class TxProgressForm : public QDialog {
    Q_OBJECT
public:
    TxProgressForm(const QString& caption, const QString& info, const QString& aviFile, bool cancelButton);
    ~TxProgressForm() override;
    void setInfo(const QString& info);
    void setCaptionText(const QString& caption) { setWindowTitle(caption); }
    void setAnimeActive(bool active);
    bool animeActive() const;
    bool cancelled() const { return cancelled_; }
    // The file actually played, empty when there is no animation.
    QString animationFile() const { return movieFile_; }
    QLabel* infoLabel() const { return info_; }
    QLabel* animationLabel() const { return anime_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* anime_ = nullptr;
    QLabel* info_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QMovie* movie_ = nullptr;
    QString movieFile_;
    bool cancelled_ = false;
};

class QtDialogs final : public Dialogs {
public:
    // `owner`: the main window, parent of the message boxes and notices and disabled while a progress
    // dialog is shown. May be set later.
    explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    ~QtDialogs() override;
    void setOwner(QWidget* owner) { owner_ = owner; }
    QWidget* owner() const { return owner_; }

    MsgResult message(MsgKind kind, const std::string& text, MsgButtons buttons) override;
    MsgResult notice(TMessage2InfoRec& rec) override;
    std::unique_ptr<ProgressDialog> progress() override;
    void setBusyCursor(bool busy) override;
    bool busyCursor() const override { return busy_; }

private:
    QPointer<QWidget> owner_;
    bool busy_ = false;
};

// Window titles of the message kinds.
QString kindTitle(MsgKind kind);

} // namespace morvik
