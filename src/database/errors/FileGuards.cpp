/*
 * Guards the shell file operations on data folders. IsSafeFolder refuses a blank path, a bare
 * drive root, a root folder (checked with and without the trailing delimiter) and the system
 * folder. ShellDelete and ShellCopy first check the operation kind and then IsSafeFolder, and only
 * then call platform::shellFileOperation. A refusal, a failure result or an exception becomes
 * false and a message. SplitDataPath strips blanks before splitting at slashes, and ShowLines
 * turns commas into line breaks for a message box.
 */
#include "database/errors/FileGuards.h"
#include "platform/Text.h"

#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "settings/Environment.h"

#include <filesystem>
#include <vector>

namespace morvik {

namespace {

const char* const MsgRootDelete = "ルート・システムディレクトリは、削除できません。<%s> ";
const char* const MsgRootRename = "ルート・システムディレクトリは、変更できません。<%s> ";
const char* const MsgNoCopy = "指定ディレクトリ[%s->%s]の複写・移動はできません。 ";

// Fills the "%s" of a fixed text in order; the values are inserted as they are.
std::string fill(const char* text, const std::string& a, const std::string& b = {}) {
    std::string s(text);
    auto p = s.find("%s");
    if (p != std::string::npos) {
        s.replace(p, 2, a);
        p = s.find("%s", p + a.size());
        if (p != std::string::npos) s.replace(p, 2, b);
    }
    return s;
}

// Only the bare drive forms match, such as "C:", "c:\" or "D:/"; "C:\data" has four characters and
// gives false.
bool isDriveForm(const std::string& p) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (p.size() == 2) return letter(p[0]) && p[1] == ':';
    if (p.size() == 3) return letter(p[0]) && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
    return false;
}

void showShellError(const std::string& error) {
    if (!error.empty()) showMessage(MsgKind::Error, error, MsgButtons::Ok);
}

} // namespace

void SplitDataPath(const std::string& folder, std::string& rec, std::string& rowNo) {
    rec.clear();
    rowNo.clear();
    std::string s;
    const std::string fullWidthBlank = "　";
    for (std::size_t i = 0; i < folder.size();) {
        if (folder[i] == ' ') {
            ++i;
        } else if (folder.compare(i, fullWidthBlank.size(), fullWidthBlank) == 0) {
            i += fullWidthBlank.size();
        } else {
            s += folder[i++];
        }
    }
    // Starting with one empty part gives the first character a place to go. Doubled or leading
    // separators leave empty parts, so "DATA//5" gives an empty rec and rowNo "5".
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string up = asciiUpper(parts[i]);
        if (up == "DATA" || up == "CB_DATA") {
            if (i + 1 < parts.size()) rec = parts[i + 1];
            if (i + 2 < parts.size()) rowNo = parts[i + 2];
            // Only the first part named DATA or CB_DATA counts.
            return;
        }
    }
}

bool IsSafeFolder(const std::string& path) {
    if (isBlank(path)) return false;
    if (isDriveForm(path)) return false;
    // "/usr/", "/usr/." and "/tmp/.." name the same folders as "/usr" and "/".
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    // lexically_normal keeps a trailing separator, so the root test runs again after the delimiter
    // is removed.
    if (platform::isRootPath(normal)) return false;
    normal = platform::excludeTrailingDelimiter(normal);
    if (platform::isRootPath(normal)) return false;
    const std::string system = platform::systemDir();
    // The comparison ignores ASCII case. An empty system folder skips this test.
    if (!system.empty() && asciiUpper(normal) == asciiUpper(platform::excludeTrailingDelimiter(system)))
        return false;
    return true;
}

bool ShellDelete(const std::string& path, ShellOp op, bool allowUndo, bool showErrors,
                 const std::string& newPath) {
    // The kind is checked before the folder, so a wrong operation gives false without any message.
    if (op != ShellOp::Delete && op != ShellOp::Rename) return false;
    if (!IsSafeFolder(path)) {
        // The refusal is shown even when showErrors is false.
        ShowLines(fill(op == ShellOp::Delete ? MsgRootDelete : MsgRootRename, path), MsgKind::Error);
        return false;
    }
    try {
        platform::ShellResult r = platform::shellFileOperation(op, path, newPath, allowUndo);
        if (!r.ok && showErrors) showShellError(r.error);
        return r.ok;
    } catch (const std::exception& e) {
        if (showErrors) showMessage(MsgKind::Error, e.what(), MsgButtons::Ok);
        return false;
    }
}

bool ShellCopy(const std::string& source, const std::string& target, ShellOp op) {
    if (op != ShellOp::Copy && op != ShellOp::Move) return false;
    if (!IsSafeFolder(source) || !IsSafeFolder(target)) {
        ShowLines(fill(MsgNoCopy, source, target), MsgKind::Error);
        return false;
    }
    try {
        platform::ShellResult r = platform::shellFileOperation(op, source, target, false);
        if (!r.ok) showShellError(r.error);
        return r.ok;
    } catch (const std::exception& e) {
        showMessage(MsgKind::Error, e.what(), MsgButtons::Ok);
        return false;
    }
}

bool CopyOneFile(const std::string& source, const std::string& target) {
    try {
        // Any exception from the copy gives false with nothing shown.
        return platform::copyFile(source, target, true);
    } catch (...) {
        return false;
    }
}

void ShowLines(const std::string& text, MsgKind kind) {
    std::string s = text;
    auto cut = s.find("//");
    if (cut != std::string::npos) s.erase(cut);
    constexpr int MaxParts = 51;
    std::string message;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = s.find(',', start);
        // After 50 cuts (MaxParts - 1), the rest of the text, commas included, becomes the 51st
        // part. Example: "a,b,c//x" shows "a\rb\rc\r". An empty text still shows a single "\r".
        if (comma == std::string::npos || parts == MaxParts - 1) {
            message += s.substr(start) + "\r";
            break;
        }
        message += s.substr(start, comma - start) + "\r";
        ++parts;
        start = comma + 1;
    }
    showMessage(kind, message, MsgButtons::Ok);
}

} // namespace morvik
