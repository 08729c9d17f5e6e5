#pragma once
// An installation inside a temporary folder: common application data, registry store and the application
// record point into it for one test and are restored afterwards.

#include "../support/TempDir.h"
#include "export/ComDataExp.h"
#include "platform/Text.h"
#include "settings/AppInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace morvik::test {

class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An exporter without a data step, for the base's own behaviour.
class PlainExport final : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void WriteData(TXmlSaveDoc&) override {}
};

class ExportInstallation : public ::testing::Test {
protected:
    ExportInstallation()
        : appData_("MORVIK_COMMON_APPDATA", tmp_.file("appdata")),
          registry_("MORVIK_REGISTRY", tmp_.file("registry.ini")) {
        AppInfo().HomeDir = "Brevant";
        AppInfo().RegKey = "SOFTWARE\\Sorvane";
        AppInfo().ZaimuRegKey = "BrevantZaimu";
    }

    std::string iniDir() const { return tmp_.file("appdata") + "/Brevant/ini"; }
    std::string linkIni() const { return iniDir() + "/Morvik.ini"; }
    // The registry store (sections are key paths), code page 932 like every ini-style file.
    void writeRegistry(const std::string& text) const {
        writeBytes(tmp_.file("registry.ini"), platform::toCp932(text));
    }

    TempDir tmp_;

private:
    EnvVar appData_;
    EnvVar registry_;
};

} // namespace morvik::test
