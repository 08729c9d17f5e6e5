/*
 * Returns the host and login names; MORVIK_COMPUTERNAME and MORVIK_USERNAME replace them even when
 * set to an empty value, as only a null getenv result falls through.
 */
#include "platform/SystemNames.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string computerName() {
    if (const char* v = std::getenv("MORVIK_COMPUTERNAME")) return v;
    char buf[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so a cut-off name stays
    // terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string name(buf);
    // For example "db1.local" gives "db1"; a name without a dot is returned whole.
    return name.substr(0, name.find('.'));
}

std::string userName() {
    if (const char* v = std::getenv("MORVIK_USERNAME")) return v;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return {};
    return result->pw_name;
}

} // namespace platform
