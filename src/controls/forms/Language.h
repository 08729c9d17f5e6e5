#pragma once
// The forms speak Japanese: Qt's own texts (the file dialog, the standard context menus) come from Qt's
// Japanese translation (Debian package qt6-translations-l10n) when it is installed, and dates and numbers
// follow the Japanese locale. Without the translation Qt's texts stay English; nothing fails.

class QCoreApplication;

namespace morvik {

// Called once after the application object exists; returns whether Qt's translation was found.
bool InstallJapaneseTranslations(QCoreApplication& app);

} // namespace morvik
