#pragma once
// The batch entry's command line (morvik-export), read into options without touching anything: who runs
// the program types it, scripts build it, and it is fuzzed (fuzz/fuzz_batch_arguments.cpp).

#include "app/ExportRun.h"

#include <string>
#include <vector>

namespace morvik {

struct TBatchArguments {
    TBatchExportOptions Options; // DataFolder, OutFile, OperatorCode, ConnectKind, ServerHost
    bool Help = false;           // --help or -h: the usage text, nothing else
    bool All = false;
    bool Json = false;
    std::string PasswordFile;
    bool PasswordStdin = false;
    std::string OutDir;
    int Jobs = 0; // 0: the default
};

// Reads the arguments after the program name. Empty when they are sound (or ask for help); otherwise the
// usage error to show. An error names an option at most, never a value: a password typed on the command
// line by mistake stays unprinted.
std::string parseBatchArguments(const std::vector<std::string>& args, TBatchArguments& out);

} // namespace morvik
