#pragma once
// TxAnimeProgressDialog: the small window shown while the program works: an animation, a one-line
// information text and, optionally, a Cancel button. While it is shown its parent window is disabled.
//
// Qt plays no AVI clip: a clip file that Qt cannot play is replaced by the picture of the same name with the
// extension ".gif" beside it (the program ships "progress.gif", made by its own clip program, beside its
// executables), and a system clip (CommonAVI) plays that picture from the program's folder. A missing
// picture gives no animation and no error.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QMovie;
class QPushButton;

namespace morvik {

enum class TxLabelPosition { xlpRight, xlpBottom };

// The system's common clips of the original platform; any of them plays the program's own clip.
enum class TCommonAVI {
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile
};

// The picture played for a clip file name: the file when Qt can play it, else the same name with ".gif"
// when Qt can play that; empty when neither.
QString playableClip(const QString& clipFile);
// The program's own clip: "progress.gif" in the folder of the running program.
QString programClip();

// The dialog window (client area 380 x 100 at 96 dots per inch). `owner` only lends its font.
class TxProgressForm : public QDialog {
    Q_OBJECT
public:
    TxProgressForm(const QString& caption, const QString& info, const QString& clipFile, bool cancelButton,
                   TxLabelPosition labelPosition = TxLabelPosition::xlpRight, QWidget* owner = nullptr);
    ~TxProgressForm() override;
    void setInfo(const QString& info);
    void setCaptionText(const QString& caption) { setWindowTitle(caption); }
    void setLabelPosition(TxLabelPosition position);
    void setAnimeActive(bool active);
    bool animeActive() const;
    bool cancelled() const { return cancelled_; }
    void clearCancelled() { cancelled_ = false; }
    // The file actually played, empty when there is no animation.
    QString animationFile() const { return movieFile_; }
    QLabel* infoLabel() const { return info_; }
    QLabel* animationLabel() const { return anime_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Called when the window closes.
    std::function<void()> onClosed;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void layoutControls();

    QLabel* anime_ = nullptr;
    QLabel* info_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QMovie* movie_ = nullptr;
    QString movieFile_;
    TxLabelPosition labelPosition_;
    bool cancelled_ = false;
};

// The component: properties set before Show, and the setters that update a shown dialog at once.
class TxAnimeProgressDialog : public QObject {
    Q_OBJECT
public:
    explicit TxAnimeProgressDialog(QObject* owner = nullptr);
    // Enables ParentHandle again and frees the window.
    ~TxAnimeProgressDialog() override;

    // The dialog window while it exists.
    TxProgressForm* Handle() const { return form_; }
    // The window disabled while the dialog is shown and over which it is centred.
    QWidget* ParentHandle() const { return parent_; }
    void setParentHandle(QWidget* w) { parent_ = w; }

    QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    QString InfoLabel() const { return info_; }
    // Updates a shown dialog at once and lets the line appear.
    void setInfoLabel(const QString& text);
    TxLabelPosition LabelPosition() const { return labelPosition_; }
    void setLabelPosition(TxLabelPosition position);
    TCommonAVI CommonAVI() const { return commonAvi_; }
    void setCommonAVI(TCommonAVI clip) { commonAvi_ = clip; }
    QString AviFile() const { return aviFile_; }
    void setAviFile(const QString& file) { aviFile_ = file; }
    // False when there is no dialog.
    bool AnimeActive() const;
    void setAnimeActive(bool active);
    bool CancelBtnShow() const { return cancelBtnShow_; }
    // Takes effect at the next showing.
    void setCancelBtnShow(bool show) { cancelBtnShow_ = show; }
    bool Cancelled() const { return form_ && form_->cancelled(); }
    bool Shown() const { return shown_; }

    // When set, Show runs the dialog modally and calls this as its work once the dialog is visible; an
    // exception of the work is kept, the dialog closes and the exception is raised again from Show.
    std::function<void(TxProgressForm*)> OnShow;
    // Called when the dialog window closes.
    std::function<void()> OnClose;

    // Builds and shows the dialog over `ownerForm` (which is disabled meanwhile), or screen-centred and on
    // top of other windows without one.
    void Show(QWidget* ownerForm = nullptr);
    // Enables ParentHandle again and frees the window; harmless without a Show.
    void Close();

private:
    void build(QWidget* ownerForm);
    void placeOverParent(QWidget* ownerForm);

    QPointer<QWidget> parent_;
    QPointer<TxProgressForm> form_;
    QString caption_, info_, aviFile_;
    TxLabelPosition labelPosition_ = TxLabelPosition::xlpRight;
    TCommonAVI commonAvi_ = TCommonAVI::aviNone;
    bool cancelBtnShow_ = true;
    bool shown_ = false;
};

// Lets the window system paint what was just shown or changed: pending events run for `ms` milliseconds.
void letPaint(int ms);

} // namespace morvik
