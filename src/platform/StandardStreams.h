#pragma once
// A program started with standard input, output or error closed would hand those descriptor numbers to the
// next files it opens; the embedded database engine then writes its shared trace into what the program
// believes is its error output, and the run ends in an abort that takes other engine processes with it.
// Every entry therefore opens /dev/null on any of the three that is closed, before anything else.

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open. Safe to call more than once.
void ensureStandardStreams() noexcept;

} // namespace platform
