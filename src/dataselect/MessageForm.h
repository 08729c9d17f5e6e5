#pragma once
// The message form of the data selection: a caption, a few information lines (what data, which operator)
// and a text in red, shown through the dialog seam as a notice.

#include "settings/Dialogs.h"

#include <string>
#include <vector>

namespace morvik {

// Windows colour value of red (0x00BBGGRR).
inline constexpr unsigned ColourRed = 0x000000FF;

class TMessageBox {
public:
    std::string Caption;
    std::vector<std::string> Lines; // information lines, shown first
    std::string Text;               // the message; "\r" breaks lines
    unsigned TextColour = ColourRed;

    // The notice record: title = Caption, the information lines, then Text as one line in TextColour. Lines
    // beyond the record's capacity are dropped (the text always stays).
    TMessage2InfoRec Record() const;
    MsgResult Show() const;

    // The form of a data set's status: "【データフォルダ】", the folder, "【オペレータ】", the operator
    // number (the code modulo the group's base, blank when 0), "【オペレータ名】", the name.
    static TMessageBox StatusForm(const std::string& folder, int opCode, const std::string& opName,
                                  const std::string& text);
};

} // namespace morvik
