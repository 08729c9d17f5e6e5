// The fonts the forms name resolve to installed Japanese fonts.
#include "controls/forms/Fonts.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace morvik;

TEST(Fonts, TheFormFontsResolveToTheIpaGothicFonts) {
    InstallJapaneseFonts();
    const QFontInfo p(formFont(FontPGothic, 13));
    EXPECT_EQ(p.family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(p.pixelSize(), 13);
    const QFontInfo fixed(formFont(FontGothic, 12));
    EXPECT_EQ(fixed.family(), QStringLiteral("IPAGothic"));
    const QFontMetrics fm(formFont(FontGothic, 12));
    EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('W')), fm.horizontalAdvance(QLatin1Char('i')))
        << "fixed pitch";
    // Kanji and half-width kana have glyphs in the form font.
    const QFontMetrics m(formFont(FontPGothic, 13));
    EXPECT_TRUE(m.inFont(QChar(0x9023))); // 連
    EXPECT_TRUE(m.inFont(QChar(0xFF83))); // ﾃ
}
