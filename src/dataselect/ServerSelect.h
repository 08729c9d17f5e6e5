#pragma once
// What the shared-data server selection decides without its window: whether a share folder can be listed,
// the list of the data areas of one share (loaded from the server data list, rebuilt from the share's
// folders with each area's data information), a new empty area folder, and whether an area may be assigned
// to an empty catalogue row.
//
// The server data list is kept per drive letter; a share that is not a mapped network drive files its rows
// under "/", together with every other such share. The list shown here is therefore the rows of the drive
// that lie directly below the share folder (with their members).

#include "dataselect/z5DataSentaku.h"

#include <cstddef>
#include <string>

namespace morvik {

inline constexpr const char* MsgServerFolderBlank = "共有フォルダを指定して下さい。";
inline constexpr const char* MsgServerFolderMissing =
    "共有フォルダ\"%s\"が見つかりません。\r共有サーバーが起動していない、または接続が切断されている可能性があります。";
inline constexpr const char* MsgServerFolderUnreadable =
    "共有フォルダ\"%s\"を読み込めません。\rフォルダの権限を確認して下さい。";
inline constexpr const char* MsgServerFolderTooLong =
    "共有フォルダ\"%s\"のパスが長すぎます。\rもっと短いパスのフォルダを指定して下さい。";
inline constexpr const char* MsgServerFolderBadName =
    "共有フォルダ\"%s\"のパスには使用できない文字が含まれています。";
// The longest share path (Shift_JIS bytes): its areas "<share>/sv0001" must fit the server list's folder
// column, and the share itself the operator's last server folder.
inline constexpr std::size_t MaxShareBytes = 120;
inline constexpr const char* MsgServerAreaMissing =
    "データ領域\"%s\"が見つかりません。\r一覧を再作成して下さい。";
inline constexpr const char* MsgServerAreaDamaged =
    "データ領域\"%s\"のデータは破損しているため選択できません。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
inline constexpr const char* MsgServerAreaRegistered =
    "データ領域\"%s\"は既にデータリストに登録されています。";
inline constexpr const char* MsgServerMemberChosen =
    "合算・分散データの構成データは単独で選択できません。\r親のデータ領域を選択して下さい。";
inline constexpr const char* MsgServerListRebuildQuestion =
    "共有フォルダ\"%s\"のデータリストを再作成します。\rよろしいですか？";
inline constexpr const char* MsgServerNewAreaQuestion =
    "共有フォルダ\"%s\"に新しい領域\"%s\"を作成します。\rよろしいですか？";

// "%s" of `pattern` replaced by each value in turn.
std::string FormatServerText(const char* pattern, const std::string& first, const std::string& second = {});

class TServerSelect {
public:
    TServerSelect();

    // The share folder as the list files it: "\" read as "/", blanks and trailing delimiters removed.
    static std::string NormalShare(const std::string& folder);
    // Empty when the share folder can be listed, else the refusal text naming it.
    static std::string ShareProblem(const std::string& folder);

    // Loads the areas of the share (sort kind and direction as the catalogue's). When none are listed, or
    // with `rebuild`, the list is rebuilt from the share's folders first. False when a list operation failed
    // (reported by the controller).
    bool Load(const std::string& share, bool rebuild, TSortKind sortKind = TSortKind::Folder,
              bool descending = false);
    // Rebuilds the share's list: one area per sub-folder, members per sub-folder of an area; an area or
    // member whose folder holds data gets its name, year, period and versions from its data information, a
    // damaged one (status 10) the damaged mark. The rows are written to the list; nothing is loaded.
    bool Rebuild(const std::string& share);
    // The next free area folder "sv%.4d" below the share: the number after the highest listed one, passing
    // over folders that exist without being listed. Empty when no number is left.
    std::string NextAreaPath(const std::string& share);
    // Creates the area folder (its share must exist; an existing folder is never taken over) and lists it
    // as a new area. False with `error` naming the folder when it could not be made.
    bool CreateArea(const std::string& path, std::string& error);
    // Empty when the row may be assigned to an empty catalogue row, else the refusal text.
    std::string ChoiceProblem(const TDataListRec& row);

    const TDataSentakuRecArray& Rows() const { return rows_; }
    TDataSentakuListCtl& controller() { return ctl_; }

private:
    // The data information of an area folder when it holds data; false for a folder without data.
    bool readAreaInfo(const std::string& folder, TDataInfomationRec& info);
    void fillArea(TDataListRec& row, const TDataInfomationRec& info);

    TDataSentakuListCtl ctl_;
    TDataSentakuRecArray rows_;
};

} // namespace morvik
