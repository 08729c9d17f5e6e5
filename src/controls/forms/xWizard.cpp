/*
 * Implements TxWizard's page stack and the Back/Next logic over buttons and labels the owner
 * supplies. Pages are found by object name with a linear search. Next and Back move the current
 * index, refresh the header and information labels from the per-index caption lists, and adjust
 * the buttons' visibility and captions, while the owner's callbacks veto or observe each step.
 * Adding pages before attaching the Next button matters, since its first caption reads the page
 * count at that moment.
 */
#include "controls/forms/xWizard.h"

#include <QLabel>
#include <QPushButton>

namespace morvik {

TxWizard::TxWizard(QWidget* parent) : QStackedWidget(parent) {
    // Filled before any button is attached, so setBackButton and setNextButton always have a
    // caption to apply.
    if (NextButtonCap.isEmpty()) NextButtonCap = QStringLiteral("次へ(&N) >");
    if (NextButtonFinCap.isEmpty()) NextButtonFinCap = QStringLiteral("完了(&F)");
    if (BackButtonCap.isEmpty()) BackButtonCap = QStringLiteral("< 戻る(&B)");
    // Every index change, whether from setActivePage, Next or Back, reaches OnPageChanged.
    connect(this, &QStackedWidget::currentChanged, this, [this](int) {
        if (OnPageChanged) OnPageChanged(this);
    });
}

void TxWizard::setBackButton(QPushButton* button) {
    // Disconnecting first stops a replaced button from still driving the wizard.
    if (back_) disconnect(back_, &QPushButton::clicked, this, &TxWizard::Back);
    back_ = button;
    if (!back_) return;
    connect(back_, &QPushButton::clicked, this, &TxWizard::Back);
    back_->hide();
    back_->setText(BackButtonCap);
}

void TxWizard::setNextButton(QPushButton* button) {
    if (next_) disconnect(next_, &QPushButton::clicked, this, &TxWizard::Next);
    next_ = button;
    if (!next_) return;
    connect(next_, &QPushButton::clicked, this, &TxWizard::Next);
    // Decided by count() now: a button set before a second page is added keeps the finish caption.
    next_->setText(count() == 1 ? NextButtonFinCap : NextButtonCap);
}

void TxWizard::setLblHeader(QLabel* label) {
    lblHeader_ = label;
    showCaptions(currentIndex());
}

void TxWizard::setLblInfo(QLabel* label) {
    lblInfo_ = label;
    showCaptions(currentIndex());
}

void TxWizard::setHeaderCaption(const QStringList& lines) {
    header_ = lines;
}

void TxWizard::setInfoCaption(const QStringList& lines) {
    info_ = lines;
}

void TxWizard::showCaptions(int index) {
    if (index < 0) return;
    // A caption list shorter than the page count leaves a label unchanged on the later pages.
    if (lblHeader_ && index < header_.size()) lblHeader_->setText(header_.at(index));
    if (lblInfo_ && index < info_.size()) lblInfo_->setText(info_.at(index));
}

QWidget* TxWizard::addPage(const QString& name) {
    auto* p = new QWidget;
    p->setObjectName(name);
    addWidget(p);
    return p;
}

QWidget* TxWizard::page(const QString& name) const {
    const int i = pageIndexOf(name);
    return i < 0 ? nullptr : widget(i);
}

QString TxWizard::pageName(int index) const {
    const QWidget* w = widget(index);
    return w ? w->objectName() : QString();
}

int TxWizard::pageIndexOf(const QString& name) const {
    for (int i = 0; i < count(); ++i)
        if (widget(i)->objectName() == name) return i;
    return -1;
}

bool TxWizard::deletePage(const QString& name) {
    QWidget* p = page(name);
    if (!p) return false;
    // removeWidget only detaches the page, so it is deleted explicitly.
    removeWidget(p);
    delete p;
    return true;
}

bool TxWizard::setActivePage(const QString& name) {
    const int i = pageIndexOf(name);
    if (i < 0) return false;
    setCurrentIndex(i);
    return true;
}

void TxWizard::Next() {
    const int pages = count();
    // Example: with three pages on index 2, wasLast is true and Next only reports finalState true;
    // on index 1 it moves to 2 and recaptions Next as finish. An empty stack (index -1) also
    // counts as last.
    const bool wasLast = pages == currentIndex() + 1;

    bool allowChange = true;
    if (OnNextClicking) OnNextClicking(this, false, allowChange);
    if (!allowChange) return;

    bool finalState = false;
    if (pages == 1 || wasLast) {
        finalState = true;
    } else {
        setCurrentIndex(currentIndex() + 1);
        showCaptions(currentIndex());
        // Back becomes visible after any forward step.
        if (back_) back_->show();
    }
    if (next_ && currentIndex() + 1 == count()) next_->setText(NextButtonFinCap);
    if (OnNextClick) OnNextClick(this, finalState);
}

void TxWizard::Back() {
    // On the first page Back only hides its button, and OnBackClick still fires.
    if (count() == 1 || currentIndex() == 0) {
        if (back_) back_->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        showCaptions(currentIndex());
        // After a step back a later page always exists, so Next regains its normal caption.
        if (next_) next_->setText(NextButtonCap);
    }
    // Landing on page 0 after a step back hides Back as well.
    if (currentIndex() == 0 && count() > 1 && back_) back_->hide();
    if (OnBackClick) OnBackClick(this);
}

} // namespace morvik
