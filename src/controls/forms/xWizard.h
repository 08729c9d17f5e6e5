#pragma once
// TxWizard: the wizard page container. A stack of named pages, one shown at a time, that drives two
// ordinary push buttons as Back and Next, switches the Next caption to the finish caption on the last page,
// optionally shows a header and an information line per page in two labels, and reports navigation through
// its events. The owner decides in OnNextClicking whether a page may be left and learns in OnNextClick
// (FinalState true) that the finish button was pressed on the last page: Next never moves past it.
//
// Built on QStackedWidget rather than QWizard: QWizard owns its buttons and moves past a page itself,
// while here the owner's buttons are driven and the last page only reports.

#include <QStackedWidget>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;

namespace morvik {

class TxWizard : public QStackedWidget {
    Q_OBJECT
public:
    using TNextClickingEvent = std::function<void(QObject* sender, bool finalState, bool& allowChange)>;
    using TNextClickEvent = std::function<void(QObject* sender, bool finalState)>;
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TxWizard(QWidget* parent = nullptr);

    // Captions. The defaults are set by the constructor; a caption set later wins.
    QString NextButtonCap;
    QString NextButtonFinCap;
    QString BackButtonCap;

    // The owner's buttons. Setting Back hides it and captions it BackButtonCap; setting Next captions it
    // NextButtonFinCap for a one-page wizard, else NextButtonCap. Either button's click then runs Back or
    // Next.
    void setBackButton(QPushButton* button);
    void setNextButton(QPushButton* button);
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }

    // Labels for the header and information line of the current page (HeaderCaption and InfoCaption give
    // one line per page index). A page without a line leaves the label as it is.
    void setLblHeader(QLabel* label);
    void setLblInfo(QLabel* label);
    void setHeaderCaption(const QStringList& lines); // copies the lines
    void setInfoCaption(const QStringList& lines);
    const QStringList& headerCaption() const { return header_; }
    const QStringList& infoCaption() const { return info_; }

    // Pages by name (the page widget's object name) and index.
    QWidget* addPage(const QString& name);
    QWidget* page(const QString& name) const;
    QString pageName(int index) const;
    int pageIndexOf(const QString& name) const;
    // Removes and frees the page of that name; false when there is none.
    bool deletePage(const QString& name);
    // Shows the page of that name (OnPageChanged fires when the index changes); false when there is none.
    bool setActivePage(const QString& name);
    QString activePage() const { return pageName(currentIndex()); }

    // Events.
    TNextClickingEvent OnNextClicking; // before a Next press takes effect; FinalState is always false
    TNextClickEvent OnNextClick;       // after a Next press that was allowed
    TNotifyEvent OnBackClick;          // after a Back press
    TNotifyEvent OnPageChanged;        // whenever the page index changes

public slots:
    // The Next and Back operations, as the buttons' clicks run them.
    void Next();
    void Back();

private:
    void showCaptions(int index);

    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* lblHeader_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QStringList header_;
    QStringList info_;
};

} // namespace morvik
