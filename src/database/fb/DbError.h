#pragma once
// The exception types of the database access layer: every Firebird failure becomes an EDatabaseError
// carrying the Firebird status code (gds code), the SQL code and the message, which the error log reads; a
// mistake in how the program uses the layer is an EUsageError.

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

// A mistake of the program itself, not of the database: an unknown parameter or field name, a statement run
// on a closed query or without its transaction. It is not a database failure, so the error log never
// records it as one; it is shown with its message like any other unexpected error.
class EUsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace morvik
