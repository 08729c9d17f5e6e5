#pragma once
// A test suite over one demo installation, built once for the suite with the programs copied from the build
// folder. Suites that change a data set put it back or work on a copy.

#include "../support/TempDir.h"
#include "demo/DemoInstallation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace morvik::test {

class DemoSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        demo::DemoOptions o;
        o.folder = dir_->file("demo");
        o.binFrom = MORVIK_BINARY_DIR;
        summary_ = new demo::DemoSummary(demo::BuildDemoInstallation(o));
    }
    static void TearDownTestSuite() {
        delete summary_;
        delete dir_;
        summary_ = nullptr;
        dir_ = nullptr;
    }

    const demo::DemoSummary& s() const { return *summary_; }
    const demo::DemoOperator& op(int code) const {
        for (const demo::DemoOperator& o : s().operators)
            if (o.code == code) return o;
        throw std::runtime_error("no operator " + std::to_string(code));
    }
    std::string folderOf(int rec) const {
        for (const demo::DemoDataSet& d : s().dataSets)
            if (d.rec == rec) return d.folder;
        throw std::runtime_error("no data set " + std::to_string(rec));
    }

private:
    static inline TempDir* dir_ = nullptr;
    static inline demo::DemoSummary* summary_ = nullptr;
};

} // namespace morvik::test
