#pragma once
// Mapped network drives, the Linux form of Windows' drive mappings and WNetGetUniversalName. The registry
// store holds one key per drive letter below "Network" (as Windows keeps a user's mapped drives):
//
//   [Network\Z]
//   MountPath=/mnt/kyoyu            ; where this computer mounts the share
//   RemotePath=//fileserver/kyoyu   ; the share's own name, the same on every computer
//
// A path at or below a mapped mount is on that drive: it is a network path, its drive letter is the map's
// letter and its universal name is the share's name followed by the rest of the path. Any other path is
// local and is its own universal name. Entries without a single letter A-Z, an absolute mount path or a
// share name are ignored.

#include "platform/RegistryStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MappedDrive {
    char letter = 0;        // 'A' to 'Z'
    std::string mountPath;  // absolute, "/" form, no trailing delimiter ("/" for the root)
    std::string remotePath; // "/" form, no trailing delimiter
};

// The registry key that holds the drive map (one sub-key per letter).
inline constexpr const char* kDriveMapKey = "Network";

class DriveMap {
public:
    // The map of the registry store (RegistryStore::defaultPath()).
    DriveMap();
    explicit DriveMap(const RegistryStore& store);

    const std::vector<MappedDrive>& drives() const { return drives_; }
    // The drive whose mount holds `path` (the deepest mount when mounts nest); nullptr for a local path.
    const MappedDrive* driveOf(std::string_view path) const;
    // The drive whose share name starts `universalName` (compared ignoring ASCII case, as share names are);
    // nullptr when none does.
    const MappedDrive* driveOfUniversalName(std::string_view universalName) const;
    bool isNetworkPath(std::string_view path) const { return driveOf(path) != nullptr; }
    // The share's name plus the rest of the path for a path on a mapped drive; otherwise `path` unchanged.
    std::string universalName(std::string_view path) const;

private:
    std::vector<MappedDrive> drives_;
};

} // namespace platform
