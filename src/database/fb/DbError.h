#pragma once
// The one exception type of the database access layer: every Firebird failure becomes an EDatabaseError
// carrying the Firebird status code (gds code), the SQL code and the message. The error log reads these.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace morvik {

class EDatabaseError : public std::runtime_error {
public:
    EDatabaseError(std::string message, std::int64_t statusCode, int sqlCode)
        : std::runtime_error(std::move(message)), statusCode_(statusCode), sqlCode_(sqlCode) {}
    // Firebird status code, e.g. 335544344 (I/O error); 0 when the error did not come from Firebird.
    std::int64_t statusCode() const { return statusCode_; }
    // SQL code, e.g. -902.
    int sqlCode() const { return sqlCode_; }

private:
    std::int64_t statusCode_;
    int sqlCode_;
};

} // namespace morvik
