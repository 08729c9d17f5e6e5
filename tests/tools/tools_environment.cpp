// The tool tests use the embedded Firebird engine: its root folder and lock files go into a temporary folder
// of this test program, chosen through the environment before any test touches a database. The program's
// other folders and its registry store point there too, so that nothing falls back to the system's.

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

class ToolsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<morvik::test::TempDir>();
        std::filesystem::create_directories(dir_->path() / "lock");
        ::setenv("MORVIK_RUNTIME_DIR", dir_->str().c_str(), 1);
        ::setenv("FIREBIRD_LOCK", dir_->file("lock").c_str(), 1);
        ::setenv("MORVIK_COMMON_APPDATA", dir_->file("common").c_str(), 1);
        ::setenv("MORVIK_DOCUMENTS", dir_->file("documents").c_str(), 1);
        ::setenv("MORVIK_REGISTRY", dir_->file("registry.ini").c_str(), 1);
        ::setenv("TEMP", dir_->str().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<morvik::test::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const kToolsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolsEnvironment);

} // namespace
