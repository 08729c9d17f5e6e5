#pragma once
// The data-server settings without their dialog: the places the server's data can lie in, the validation
// and saving of what the user entered, and the computers this machine knows by name for the computer
// picker.
//
// The data place is a drive of a Windows data server ("C:" to "Z:") followed by the server data folder of
// AppInfo.ini, or, first in the list, the root "/" of a Linux data server, where the folder itself is the
// path. A Windows server's path is stored in lower case (its file names ignore the case); a Linux server's
// path keeps its case, because there it matters.

#include "settings/Environment.h"

#include <string>
#include <vector>

namespace morvik {

inline constexpr const char* MsgNoComputerName = "コンピュータ名が指定されていません。\r入力してください。";
inline constexpr const char* MsgNoDbUser = "データベースのユーザーが指定されていません。\r入力してください。";
inline constexpr const char* MsgNoDbPassword =
    "データベースのパスワードが指定されていません。\r入力してください。";
inline constexpr const char* MsgPickComputer =
    "サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、[ｷｬﾝｾﾙ]を押して"
    "コンピュータ名を入力して下さい。";

// The item of a Linux data server's root in the list of data places.
inline constexpr const char* RootDataPlace = "/";

// The data places of the list: "/" and then "C:" to "Z:".
const std::vector<std::string>& DataPlaceItems();
// The item the path `sysDir` lies in: its drive upper-cased ("d:/x" -> "D:"), or "/" for any other path.
std::string DataPlaceOf(const std::string& sysDir);
// The server data folder of AppInfo.ini as the dialog shows it ("\tolvanzaimu\data" -> "/tolvanzaimu/data").
std::string ServerDataFolder(const std::string& serverDir);
// SysDir for a data place and the server data folder.
std::string SysDirOf(const std::string& place, const std::string& dataFolder);

struct TServerSettingsInput {
    std::string HostName;
    std::string Place;      // an item of DataPlaceItems()
    std::string DataFolder; // as shown
    std::string UserName;
    std::string Password;
};

// The OK step of the settings dialog: checks the entries (a blank computer name in client mode, a blank
// user or password: the message with a Yes button, nothing changed, false), then sets ServerHost (lower
// case; cleared in stand-alone mode), SysDir, DbUser (upper case), DbPassword (lower case), clears the
// GOGLOBAL flag and writes the section of the connection mode to the local settings file.
bool StoreServerSettings(const TServerSettingsInput& input, TEnvironment& env = Env());

// The computers this machine knows by name: `lastServer` first (when not empty), then the names of the hosts
// file in file order, each once; loopback aliases of IPv6 ("ip6-...") are left out.
std::vector<std::string> KnownHostNames(const std::string& hostsFile, const std::string& lastServer);

} // namespace morvik
