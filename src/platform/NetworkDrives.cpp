/*
 * Builds the drive map from the registry store's sub-keys below kDriveMapKey and answers which
 * mapped drive holds a path, found by mount path or by share name. Every stored path and every
 * queried path goes through normalPath, so matching is a plain prefix test on "/"-form text;
 * restBelow does that test and yields the remaining tail. Where mounts nest, the longest matching
 * prefix wins, and universalName swaps that mount prefix for the share name.
 */
#include "platform/NetworkDrives.h"

#include "platform/Text.h"

#include <filesystem>

namespace platform {
namespace {

// Returns 0 for anything but an ASCII letter, which the constructor takes as an invalid drive key.
char upperLetter(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z') ? c : 0;
}

// "." and ".." resolved, doubled delimiters merged and no trailing delimiter (the root stays "/"). A leading
// "//" (a share name) is kept.
std::string normalPath(std::string_view path) {
    std::string text(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    // For a share one slash is stripped before normalizing and put back after, so "\\srv\a\..\b"
    // gives "//srv/b"; three leading slashes are not a share.
    const bool share = text.size() > 2 && text[0] == '/' && text[1] == '/' && text[2] != '/';
    std::string out =
        std::filesystem::path(share ? text.substr(1) : text).lexically_normal().generic_string();
    // A path ending in a folder keeps its trailing "/" after normalizing, so it is stripped here
    // while the root "/" is left alone.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return share ? "/" + out : out;
}

// The rest of `path` after `prefix` ("" for the prefix itself, "/..." below it); false when `path` is not
// at or below `prefix`.
bool restBelow(const std::string& path, const std::string& prefix, bool ignoreCase, std::string& rest) {
    // The root mount holds every absolute path, and the rest keeps its leading "/", so "/x" gives
    // "/x".
    if (prefix == "/") {
        if (path.empty() || path[0] != '/') return false;
        rest = path == "/" ? "" : path;
        return true;
    }
    if (path.size() < prefix.size()) return false;
    const std::string_view head(path.data(), prefix.size());
    if (!(ignoreCase ? morvik::equalsIgnoringAsciiCase(head, prefix) : head == prefix)) return false;
    // The next character must be a delimiter, so "/mnt/kyoyu2" is not taken as below "/mnt/kyoyu".
    if (path.size() > prefix.size() && path[prefix.size()] != '/') return false;
    rest = path.substr(prefix.size());
    return true;
}

} // namespace

DriveMap::DriveMap() : DriveMap(RegistryStore()) {}

DriveMap::DriveMap(const RegistryStore& store) {
    const std::string base = kDriveMapKey;
    for (const std::string& name : store.subKeyNames(base)) {
        const std::string key = base + "\\" + name;
        MappedDrive d;
        // Only a one-character sub-key name is a drive letter; "z" is read as 'Z'.
        d.letter = name.size() == 1 ? upperLetter(name[0]) : 0;
        const std::string mount = store.readString(key, "MountPath");
        const std::string remote = store.readString(key, "RemotePath");
        // An entry failing any check is skipped without an error.
        if (d.letter == 0 || mount.empty() || mount[0] != '/' || remote.empty()) continue;
        d.mountPath = normalPath(mount);
        d.remotePath = normalPath(remote);
        drives_.push_back(std::move(d));
    }
}

const MappedDrive* DriveMap::driveOf(std::string_view path) const {
    // A relative path is never on a mapped drive; a leading "\" counts as absolute because
    // normalPath turns it into "/".
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) return nullptr;
    const std::string p = normalPath(path);
    const MappedDrive* best = nullptr;
    std::string rest;
    // Only a strictly longer mount replaces the best one, so among equal mounts the first in
    // drives_ order is kept.
    for (const MappedDrive& d : drives_)
        if (restBelow(p, d.mountPath, false, rest) && (!best || d.mountPath.size() > best->mountPath.size()))
            best = &d;
    return best;
}

const MappedDrive* DriveMap::driveOfUniversalName(std::string_view universalName) const {
    if (universalName.empty()) return nullptr;
    const std::string p = normalPath(universalName);
    const MappedDrive* best = nullptr;
    std::string rest;
    for (const MappedDrive& d : drives_)
        if (restBelow(p, d.remotePath, true, rest) &&
            (!best || d.remotePath.size() > best->remotePath.size()))
            best = &d;
    return best;
}

std::string DriveMap::universalName(std::string_view path) const {
    const MappedDrive* d = driveOf(path);
    if (!d) return std::string(path);
    std::string rest;
    // driveOf matched the same normalized text, so the result is not checked again: mount
    // "/mnt/kyoyu", remote "//fileserver/kyoyu" and path "/mnt/kyoyu/a/b.txt" give
    // "//fileserver/kyoyu/a/b.txt".
    restBelow(normalPath(path), d->mountPath, false, rest);
    return d->remotePath + rest;
}

} // namespace platform
