/*
 * Gives the process one environment, built on the first Env call.
 */
#include "app/Environment.h"

namespace morvik {

TEnvironment& Env() {
    static TEnvironment env;
    return env;
}

} // namespace morvik
