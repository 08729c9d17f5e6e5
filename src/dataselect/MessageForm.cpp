/*
 * Turns a message box's caption, information lines and text into a notice record and shows it
 * through dialogs().notice; StatusForm fills the fixed status layout from a folder, an operator
 * code and a name.
 */
#include "dataselect/MessageForm.h"

#include "settings/Environment.h"

#include <cstdint>

namespace morvik {

TMessage2InfoRec TMessageBox::Record() const {
    TMessage2InfoRec rec = TMessage2InfoRec::prepare(1);
    rec.title = Caption;
    const std::size_t capacity = rec.lines.size();
    std::size_t n = 0;
    for (const std::string& line : Lines) {
        if (n + 1 >= capacity) break; // keep the last place for the text
        rec.lines[n++].text = line;
    }
    rec.lines[n].text = Text;
    rec.lines[n].colour = TextColour;
    return rec;
}

MsgResult TMessageBox::Show() const {
    TMessage2InfoRec rec = Record();
    return dialogs().notice(rec);
}

TMessageBox TMessageBox::StatusForm(const std::string& folder, int opCode, const std::string& opName,
                                    const std::string& text) {
    // Operator codes carry the group (GROUPID * 10000 + number); the form shows the number.
    const std::int64_t base = static_cast<std::int64_t>(Env().CatalogueGroupId) * 10000;
    // With group 3 the base is 30000, so code 30042 shows 42; a group of 0 or less leaves the code
    // unchanged.
    const std::int64_t number = base > 0 ? opCode % base : opCode;
    TMessageBox box;
    box.Caption = "選択データの状態";
    box.Lines = {"【データフォルダ】",
                 "　" + folder,
                 "",
                 "【オペレータ】",
                 "　" + (number > 0 ? std::to_string(number) : std::string()),
                 "",
                 "【オペレータ名】",
                 "　" + opName};
    box.Text = text;
    return box;
}

} // namespace morvik
