#pragma once
// What the server-side file procedures FILEOPERATION, DIRECTORYTEST and LONGTOSHORTFILENAME do on the
// database server's file system. A client names files on the server, so every path is checked before it is
// touched: it must be an absolute path without ".." that lies inside one of the configured data roots (also
// after symbolic links are followed). A data root itself, "/" and network shares are never created, copied
// over or deleted. Every refusal and every failure answers false; nothing here raises.
//
// The data roots come from a configuration file, MORVIK_SERVER_FILES_CONF when that variable is set in the
// process that loads the procedures, else the built-in file (see ServerFileConfigPath): one line
// "DataRoot = <absolute folder>" per root; "#" starts a comment. Without the file the built-in root applies.
// The file is read again on every call, so a change needs no restart of the server.
//
// Paths may be written with "\" as well as "/" (the catalogue keeps paths in either form); file names are
// UTF-8.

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

// A path as written by a client turned into its plain form: blanks around it removed, "\" read as "/",
// repeated and trailing delimiters and "." segments dropped. Empty when the path is blank, relative, a
// network share ("//server/share/..."), or holds a ".." segment.
std::string NormalizeServerPath(const std::string& path);

// The operations, with the data roots given. The mode words are those of the procedures.
class ServerFileSystem {
public:
    explicit ServerFileSystem(std::vector<std::string> roots);

    // FILEOPERATION: "FEXIST" (a file, not a folder), "FDEL" (a file or a folder with everything in it),
    // "FCOPY" (a file or a folder into an existing folder `path2`, else to the name `path2`; missing
    // folders above the target are created, things of the same kind are replaced, a file never replaces a
    // folder nor the reverse, a folder is never copied into itself). The mode word is compared without
    // regard to case; any other word gives false.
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

private:
    // Where a path is: its plain form when it lies inside a root (or is one), with whether it is a root.
    struct Place {
        std::string path;
        bool isRoot = false;
    };
    std::optional<Place> place(const std::string& path) const;
    std::vector<std::string> roots_;
};

// LONGTOSHORTFILENAME: Linux has no short names, so a path's short form is its plain form: blanks around it
// removed, "\" read as "/", repeated and trailing delimiters dropped (nothing is resolved or checked). A
// blank path gives "".
std::string ShortFileName(const std::string& path);

} // namespace morvik::udr
