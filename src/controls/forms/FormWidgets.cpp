/*
 * Small helpers that change one control's input behaviour each. A custom proxy style swaps the
 * password mask character, a validator restricts typed text, and widget attributes and focus
 * policy control input method and Tab order.
 */
#include "controls/forms/FormWidgets.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace morvik {

namespace {

class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Every other hint comes from the base style, so only the mask character differs.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void showAsStars(QLineEdit* edit) {
    auto* style = new StarPasswordStyle;
    // Parented to the edit, the style is deleted with it; each call makes a new style object.
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}

void acceptDigitsOnly(QLineEdit* edit) {
    // The star allows an empty field, so clearing the edit is still accepted.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhDigitsOnly);
}

void inputMethodOff(QWidget* widget) {
    widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    widget->setInputMethodHints(widget->inputMethodHints() | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
}

void noTabStop(QWidget* widget) {
    // ClickFocus leaves out TabFocus, so Tab skips the control while a mouse click can still focus
    // it.
    widget->setFocusPolicy(Qt::ClickFocus);
}

} // namespace morvik
