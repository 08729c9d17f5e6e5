/*
 * Loads and saves one remembered text per operator and key, kept in the SSTR column of a
 * STYLECOLOR row whose style name is built from Prefix and the key. Both methods first set
 * StyleName and then run their statements through RunModuleOp on the catalogue transaction,
 * reusing the one query object, so calls must not overlap. LoadValue clears ValueText before
 * anything else, so a missing row or a reported failure yields an empty string. SaveValue trims
 * and caps the text, counts the matching rows and then updates or inserts.
 */
#include "database/module/GamenKeyValue.h"

#include "database/errors/ErrorLog.h"
#include "database/module/DataModule.h"
#include "database/module/ModuleOp.h"
#include "platform/Text.h"
#include "settings/Environment.h"

#include <optional>

namespace morvik {

namespace {

// Byte limit of a style name, applied after the prefix is added, so the prefix counts against it.
constexpr int kStyleNameBytes = 40;
// Upper bound on the stored value, measured in code page 932 bytes rather than std::string size.
constexpr int kValueBytes = 1024;

} // namespace

// The operator code is taken from the environment once, at construction, and the query is bound to
// the catalogue transaction IBTransactionDEF.
TGamenKeyValue::TGamenKeyValue() : OperatorCode(Env().OperatorCode), query_(DM().IBTransactionDEF) {}

std::string TGamenKeyValue::StyleNameOf(const std::string& key) const {
    // Prefix and key are joined before upper-casing and fitting, so key "abc" gives "020-ABC" and
    // only the key part can be cut off.
    return FullTrim(FitLeftBytes(asciiUpper(Prefix + key), kStyleNameBytes));
}

std::string TGamenKeyValue::LoadValue(const std::string& key) {
    ValueText.clear();
    // This early return leaves StyleName as it was from the previous call.
    if (OperatorCode == 0 || key.empty()) return {};
    StyleName = StyleNameOf(key);
    // Inside the caller's transaction the caller decides what a failure means.
    const bool ok = RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Read, "TGamenValue.FukugenValue", MsgGamenValueLoad,
        TOpFailure::PassOnInCallersTransaction, [&] {
            query_.setSql({"SELECT SSTR FROM STYLECOLOR", "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"});
            query_.setInteger("OPCODE", OperatorCode);
            query_.setText("STYLENAME", StyleName);
            query_.open();
            // Only the first matching row is read; with no row ValueText stays empty from the
            // clear above.
            if (query_.next()) ValueText = query_.asText(0);
            query_.close();
        });
    // Reached only when the failure was reported rather than raised; the text possibly read before
    // the failure is dropped.
    if (!ok) ValueText.clear();
    return ValueText;
}

void TGamenKeyValue::SaveValue(const std::string& key, const std::string& text) {
    StyleName = StyleNameOf(key);
    ValueText = FullTrim(text);
    // The width is counted in code page 932, so multibyte characters count as more than one byte;
    // the cut text is trimmed again.
    if (platform::cp932Width(ValueText) > static_cast<std::size_t>(kValueBytes))
        ValueText = FullTrim(FitLeftBytes(ValueText, kValueBytes));
    // A failed save is committed like a read: what the statements did before the failure stays.
    RunModuleOp(
        DM().IBTransactionDEF, TOpKind::Read, "TGamenValue.HozonValue", MsgGamenValueSave,
        TOpFailure::PassOnInCallersTransaction, [&] {
            query_.setSql({"SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR",
                           "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"});
            query_.setInteger("OPCODE", OperatorCode);
            query_.setText("STYLENAME", StyleName);
            query_.open();
            // A result with no row counts as zero and leads to an insert.
            const std::int64_t count = query_.next() ? query_.asInt64(0) : 0;
            query_.close();
            // Both statements use the same parameter names, so the binding below serves either
            // branch.
            if (count != 0)
                query_.setSql({"UPDATE STYLECOLOR SET LINECOLOR1=:LINECOLOR1,LINECOLOR2=:LINECOLOR2,"
                               "LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,LINECOLOR5=:LINECOLOR5,",
                               "NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR",
                               "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"});
            else
                query_.setSql(
                    {"INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,"
                     "LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)",
                     "VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                     ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"});
            query_.setInteger("OPCODE", OperatorCode);
            query_.setText("STYLENAME", StyleName);
            // This row holds no colours, so each of the seven colour columns is bound to -1.
            for (const char* colour : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5",
                                       "NETCOLOR1", "NETCOLOR2"})
                query_.setInteger(colour, -1);
            query_.setText("SSTR", ValueText);
            // The result of RunModuleOp is not checked: a failure is either reported inside it or
            // raised to the caller.
            query_.execute();
        });
}

} // namespace morvik
