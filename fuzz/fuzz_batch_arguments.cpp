// The batch entry's command line. The input is split at NUL bytes into arguments, and a password-like
// value is put among them. Invariants: parsing never crashes; an accepted line names the operator, the
// password's one source, and a data folder or --all with its folder; an error never repeats a value.

#include "app/BatchArguments.h"
#include "app/SeasonRun.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace morvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string secret = "zz-secret-value-zz";
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    // An option's name is echoed by design; the input must not hold the value itself.
    for (const std::string& a : args)
        if (a.find(secret) != std::string::npos) return 0;
    // The value goes where the first byte says: after an option or on its own.
    const std::size_t at = size ? data[0] % (args.size() + 1) : 0;
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), secret);

    TBatchArguments parsed;
    const std::string problem = parseBatchArguments(args, parsed);
    if (problem.find(secret) != std::string::npos) std::abort();
    if (!problem.empty() || parsed.Help) return 0;
    const TBatchExportOptions& o = parsed.Options;
    if (o.OperatorCode.empty()) std::abort();
    if (parsed.PasswordFile.empty() == !parsed.PasswordStdin) std::abort();
    if (parsed.All ? parsed.OutDir.empty() : o.DataFolder.empty()) std::abort();
    if (parsed.Jobs < 0 || parsed.Jobs > MaxSeasonJobs) std::abort();
    if (o.ConnectKind == 1 && o.ServerHost.empty()) std::abort();
    return 0;
}
