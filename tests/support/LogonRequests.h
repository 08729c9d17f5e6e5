#pragma once
// Login requests as the tests make them: an operator code and a password as typed, in a connection kind.

#include "login/LogonCore.h"

#include <string>

namespace morvik {

inline TLogonRequest login(TConnectMode kind, const std::string& code, const std::string& password) {
    TLogonRequest request;
    request.Kind = kind;
    request.OperatorCode = code;
    request.Password = password;
    return request;
}
inline TLogonRequest standAloneLogin(const std::string& code, const std::string& password) {
    return login(TConnectMode::StandAlone, code, password);
}
inline TLogonRequest clientLogin(const std::string& code, const std::string& password) {
    return login(TConnectMode::Client, code, password);
}

} // namespace morvik
