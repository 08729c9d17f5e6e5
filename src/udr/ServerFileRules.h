#pragma once
// What the server-side file procedures FILEOPERATION, DIRECTORYTEST and LONGTOSHORTFILENAME do on the
// database server's file system. A client names files on the server, so every text is checked before
// anything is touched: a text holding a control character (NUL included: the file system would read the
// path only up to it) is refused first; a path must be absolute, without "..", and lie inside one of the
// configured data roots. Every operation then acts relative to the opened root folder and never follows a
// symbolic link (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, or a walk of O_NOFOLLOW opens where
// the kernel lacks it), so a folder swapped for a link between the check and the act leads nowhere. Only
// regular files and folders are copied or deleted by name; a copy never reproduces a link, never goes into
// its own source, and gives up past a bounded number of entries and depth. A data root itself, "/" and
// network shares are never created, copied over or deleted. Every refusal and every failure answers false;
// nothing here raises.
//
// The data roots come from a configuration file, MORVIK_SERVER_FILES_CONF when that variable is set in the
// process that loads the procedures, else the built-in file (see ServerFileConfigPath): one line
// "DataRoot = <absolute folder>" per root; "#" starts a comment. Without the file the built-in root applies.
// The file is read again on every call, so a change needs no restart of the server.
//
// Paths may be written with "\" as well as "/" (the catalogue keeps paths in either form); file names are
// UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace morvik::udr {

// The configuration file this process reads.
std::string ServerFileConfigPath();
// The data roots of a configuration file's text; empty when it names none.
std::vector<std::string> ParseDataRoots(const std::string& configText);
// The data roots in force: those of the configuration file, the built-in root when there is no file.
std::vector<std::string> DataRoots();

// Whether a text holds a byte below 0x20 or DEL. Such a text names nothing on the server.
bool HasControlCharacter(const std::string& text);

// A path as written by a client turned into its plain form: blanks around it removed, "\" read as "/",
// repeated and trailing delimiters and "." segments dropped. Empty when the path is blank, relative, a
// network share ("//server/share/..."), holds a ".." segment or a control character.
std::string NormalizeServerPath(const std::string& path);

// How much one copy may take on: entries in the source tree and folder depth below it. A company's data
// folder holds a few dozen entries a couple of levels deep.
struct CopyLimits {
    std::size_t maxEntries = 100000;
    unsigned maxDepth = 32;
};

// The operations, with the data roots given. The mode words are those of the procedures.
class ServerFileSystem {
public:
    explicit ServerFileSystem(std::vector<std::string> roots, CopyLimits limits = {});

    // FILEOPERATION: "FEXIST" (a file, not a folder), "FDEL" (a file or a folder with everything in it),
    // "FCOPY" (a file or a folder into an existing folder `path2`, else to the name `path2`; missing
    // folders above the target are created, things of the same kind are replaced, a file never replaces a
    // folder nor the reverse, a folder is never copied into itself or below itself). The mode word is
    // compared without regard to case; any other word gives false.
    bool fileOperation(const std::string& mode, const std::string& path1, const std::string& path2) const;
    // DIRECTORYTEST: "DEXIST", "MKDIR" (with the missing folders above it; true when it exists afterwards),
    // "RMDIR" (a folder with everything in it).
    bool directoryTest(const std::string& mode, const std::string& path) const;

    bool fileExists(const std::string& path) const;
    bool directoryExists(const std::string& path) const;
    bool makeDirectory(const std::string& path) const;
    bool removeDirectory(const std::string& path) const;
    bool deleteEntry(const std::string& path) const;
    bool copyEntry(const std::string& source, const std::string& target) const;
    // DATABASEINUSE: whether a database file is attached, by this server or by any other engine on this
    // computer. Every Firebird engine holds a lock (flock) on a database file while it has it open; this
    // asks for that lock without waiting and lets go of it at once. The answer needs no administrator
    // rights on the server, unlike the server's list of attached databases.
    bool databaseInUse(const std::string& path) const;

    // Where a path is: the root it lies in and the part below it ("" for the root itself). Empty when the
    // path is refused by the rules above.
    struct Place {
        std::string root;
        std::string rest;
        bool isRoot() const { return rest.empty(); }
        std::string path() const { return rest.empty() ? root : root + "/" + rest; }
    };
    std::optional<Place> place(const std::string& path) const;

private:
    std::vector<std::string> roots_;
    CopyLimits limits_;
};

// LONGTOSHORTFILENAME: Linux has no short names, so a path's short form is its plain form: blanks around it
// removed, "\" read as "/", repeated and trailing delimiters and "." segments dropped. A blank path, one
// with a control character or a ".." segment, and a network share ("\\server\share\..."), which names no
// folder of the server, give "".
std::string ShortFileName(const std::string& path);

// Whether paths are resolved with openat2 (when the kernel has it) or by the walk of O_NOFOLLOW opens that
// stands in for it on older kernels; tests and the fuzzer run both.
void UseOpenat2(bool use);

} // namespace morvik::udr
