#pragma once
// Small settings the forms give their controls, as the original forms' control properties had them.

class QLineEdit;
class QWidget;

namespace morvik {

// A password edit that shows every character as "*".
void showAsStars(QLineEdit* edit);
// Only the digits 0 to 9 can be typed.
void acceptDigitsOnly(QLineEdit* edit);
// No input method: codes, passwords and computer names are typed in plain ASCII.
void inputMethodOff(QWidget* widget);
// Tab does not stop at the control; a click still focuses it.
void noTabStop(QWidget* widget);

} // namespace morvik
