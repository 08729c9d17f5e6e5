#pragma once
// The Firebird root folder of this program. The embedded engine in its default mode (Super) lets only one
// process open a database file; the wizard, a batch export, tests and the accounting product must share
// files, so the client library is pointed (environment variable FIREBIRD) at a root of our own whose
// firebird.conf asks for SuperClassic and which otherwise uses the installed Firebird's files.
//
// Every Fb* class calls FbEnvironment::ensure() before it first touches the client library; a program
// only calls it itself when it uses the client library directly.

#include <string>

namespace morvik {

class FbEnvironment {
public:
    // Prepares the root folder (once per process) and sets FIREBIRD. Safe to call from several threads
    // and from several processes at once. Raises EDatabaseError when the root cannot be prepared.
    // Texts of this program are UTF-8, file names included: when the process's character type (LC_CTYPE)
    // is not UTF-8 it becomes the environment's, or "C.UTF-8" when that is not UTF-8 either, because the
    // engine reads file names in it.
    static void ensure();

    // The root folder ensure() uses: MORVIK_FIREBIRD_ROOT when set, else
    // "<runtime folder>/morvik-firebird-<uid>" (runtime folder: MORVIK_RUNTIME_DIR, else XDG_RUNTIME_DIR,
    // else the temp folder).
    static std::string rootFolder();

    // The installed Firebird whose files the root uses: MORVIK_FIREBIRD_HOME from the environment when set,
    // else the folder the program was built against.
    static std::string installedHome();

    // Creates or repairs a root folder at `root` over the installed Firebird at `home`. An existing root
    // must be a folder owned by this user (or by root) and writable by nobody else: a root in a shared temp
    // folder could otherwise load someone else's plugins. A firebird.conf that already asks for SuperClassic
    // is kept with the owner's other settings. Raises EDatabaseError on failure.
    static void prepareRoot(const std::string& root, const std::string& home);

    // For a program that handles SIGINT and SIGTERM itself and ends its run through its own failure path:
    // the client library shuts every attachment of the process down the moment such a signal arrives, so
    // the run could no longer release what it holds (a data set's mark, the login entry) in the database.
    // After this call the library leaves the attachments to the program. Prepares the root first (ensure()).
    static void keepConnectionsOnStopSignals();

    // The engine's lock folder: FIREBIRD_LOCK, or the engine's default /tmp/firebird. Every process that
    // opens one database file must use the same folder, so the users of one installation share it through
    // their group (a set-group-id folder of mode 2770; its lock files are made 0660).
    static std::string lockFolder();
    // Why this user cannot use `folder` as the lock folder (the engine would refuse every attachment with
    // a bare operating-system error); empty when it can.
    static std::string lockFolderProblem(const std::string& folder);
};

} // namespace morvik
