// The one QApplication of the GUI test program, made and destroyed inside main (through a gtest global
// environment): a QApplication destroyed among the static objects after main may crash on its way out.
// Test files of this program use QApplication::instance() and never make their own.
#include "controls/forms/Fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) app_ = new QApplication(argc_, argv_);
        // The fonts the forms name resolve as in the program.
        morvik::InstallJapaneseFonts();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[9] = "test_gui";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const qtApp =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
