#pragma once
// Japanese explanations of Firebird status codes, in full-width parentheses; one blank for any code that
// has no entry.

#include <cstdint>
#include <string>

namespace morvik {

std::string ExplainStatusCode(std::int64_t statusCode, int sqlCode);
// Number of entries of the table (both conditional codes counted once).
int ExplainTableSize();

} // namespace morvik
