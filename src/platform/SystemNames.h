#pragma once
// The computer and user names Windows programs read with GetComputerName and GetUserName.
// MORVIK_COMPUTERNAME and MORVIK_USERNAME, when set (even to an empty value, which stands for a failure),
// replace the system's answer, so that tests can choose the names.

#include <string>

namespace platform {

// The host name up to its first "."; "" when it cannot be read (the caller substitutes its own text).
std::string computerName();
// The login name of the effective user; "" when it cannot be found.
std::string userName();

} // namespace platform
