// The main of every test program: each test suite's set-up and each test start with a fresh application
// state, so no value, hook or connection of one test reaches the next even when a program runs all its
// tests in one process.
#include "database/fb/FbEnvironment.h"
#include "database/module/AppState.h"

#include <gtest/gtest.h>

namespace {

class FreshAppState : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { morvik::AppState::resetForTest(); }
    void OnTestStart(const ::testing::TestInfo&) override { morvik::AppState::resetForTest(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { morvik::AppState::destroy(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The engine's root folder is chosen once per process from the runtime folder; prepared here, before
    // any test points that folder into a temporary one that goes when the test ends.
    morvik::FbEnvironment::ensure();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshAppState);
    return RUN_ALL_TESTS();
}
