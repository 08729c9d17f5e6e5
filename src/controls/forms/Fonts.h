#pragma once
// The Japanese fonts of the forms. The forms name the fonts of the original platform, "ＭＳ Ｐゴシック"
// (proportional) and "ＭＳ ゴシック" (fixed pitch); on Linux they resolve to the IPA Gothic fonts (Debian
// package fonts-ipafont-gothic), with Noto Sans CJK as the second choice.

#include <QFont>
#include <QString>

namespace morvik {

inline const QString FontPGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString FontGothic = QStringLiteral("ＭＳ ゴシック");

// Registers the substitutions and makes "ＭＳ Ｐゴシック" of `pixelSize` the application's default font.
// Called once at start-up, after the application object exists.
void InstallJapaneseFonts(int pixelSize = 12);

// A font of the forms: `family` at `pixelSize` pixels.
QFont formFont(const QString& family, int pixelSize);

} // namespace morvik
