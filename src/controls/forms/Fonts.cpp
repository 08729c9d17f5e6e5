/*
 * Makes the forms' two font names resolve to installed Japanese fonts. Qt tries the substitutes in
 * the listed order when a named family is missing, and the proportional one becomes the
 * application's default font.
 */
#include "controls/forms/Fonts.h"

#include <QApplication>

namespace morvik {

void InstallJapaneseFonts(int pixelSize) {
    QFont::insertSubstitutions(FontPGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                             QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(FontGothic, {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                                            QStringLiteral("Noto Sans Mono CJK JP")});
    QApplication::setFont(formFont(FontPGothic, pixelSize));
}

// Pixel size, not point size, so the text keeps the same pixel height whatever the screen's dots
// per inch.
QFont formFont(const QString& family, int pixelSize) {
    QFont f(family);
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace morvik
