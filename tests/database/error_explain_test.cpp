/*
 * Checks ExplainStatusCode, which maps a status code and an SQL code to an explanation text, and
 * ExplainTableSize. Exact texts are compared for a sample of codes. Codes that depend on the SQL
 * code are tried with and without their matching SQL code. Excluded codes and codes outside the
 * range must give a single blank. The last test probes every code from kFirstCode to kLastCode
 * plus three codes outside that range, and requires the count of non-blank answers to equal
 * ExplainTableSize.
 */
#include "database/errors/ErrorExplain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvik {
namespace {

// Bounds of the range that the full-table walk steps through one code at a time. kFirstCode - 1
// and kLastCode + 1 also serve as codes just outside it.
constexpr std::int64_t kFirstCode = 335544321;
constexpr std::int64_t kLastCode = 335544701;
// Passed wherever the expected text does not depend on the SQL code; only 335544788 and 336330817
// change with it in these tests.
constexpr int kAnySqlCode = -902;

struct TellingRow {
    std::int64_t code;
    const char* text;
};

TEST(ErrorExplain, TellingRowsHaveTheirExactTexts) {
    const TellingRow rows[] = {
        {335544321, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
        {335544323, "（ファイル<\"\"> は有効なデータベースではありません）"},
        {335544324, "（データベースハンドルが無効です。有効な接続がありません）"},
        {335544325, "（データベースの接続または作成に関するパラメータが間違っています）"},
        {335544333, "（isc 内部のソフトウェア一貫性チェック）"},
        {335544336, "（デッドロック：変更できません。）"},
        {335544344, "（ファイルの入出力エラーが発生しました）"},
        {335544345, "（NO WAIT トランザクションのロックが衝突しています）"},
        {335544347, "（他のテーブルが参照しています。『列の値で検査エラーが発生しました』）"},
        {335544349, "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）"},
        {335544352, "（アクセスは許可されていません）"},
        {335544375, "（データベースが使用できません）"},
        {335544466, "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,"
                    "『キーの追加・削除・変更はできません』）"},
        {335544472, "（ユーザー名とパスワードが定義されていません。）"},
        {335544569, "（動的SQL エラー）"},
        {335544665, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
        {335544689, "（InterBase エラー）"},
        {336330766, "（データベースの上書きはできません。）"},
    };
    for (const auto& row : rows) {
        // Streaming the code names the failing row, since every failure in this loop otherwise
        // prints the same line.
        EXPECT_EQ(ExplainStatusCode(row.code, kAnySqlCode), row.text) << row.code;
    }
}

TEST(ErrorExplain, FiveInternalErrorCodesShareOneText) {
    for (std::int64_t code : {335544384, 335544392, 335544397, 335544416, 335544579}) {
        EXPECT_EQ(ExplainStatusCode(code, -901), "（内部エラー）") << code;
    }
}

TEST(ErrorExplain, ConditionalCodesApplyOnlyWithTheirSqlCode) {
    EXPECT_EQ(
        ExplainStatusCode(335544788, -901),
        "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）");
    // A mismatched or zero SQL code gives the same single blank as an unknown code, not an empty
    // string.
    EXPECT_EQ(ExplainStatusCode(335544788, -902), " ");
    EXPECT_EQ(ExplainStatusCode(335544788, 0), " ");
    EXPECT_EQ(ExplainStatusCode(336330817, -902),
              "（ディレクトリ名・データーベスに全角文字は使用できません。）");
    EXPECT_EQ(ExplainStatusCode(336330817, -901), " ");
    EXPECT_EQ(ExplainStatusCode(336330817, 0), " ");
}

TEST(ErrorExplain, ExcludedAndUnknownCodesGiveOneBlank) {
    // The first sixteen codes lie inside the walked range but have no text. The last seven lie
    // outside it, including zero, a negative code and the neighbours of 336330766 and 336330817.
    const std::int64_t codes[] = {335544379, 335544385, 335544387, 335544398, 335544399, 335544400, 335544401,
                                  335544402, 335544417, 335544422, 335544423, 335544440, 335544448, 335544449,
                                  335544468, 335544505,
                                  // outside the table
                                  0, -1, kFirstCode - 1, kLastCode + 1, 335544721, 336330765, 336330818};
    for (std::int64_t code : codes) {
        // Both SQL codes are tried, so neither conditional rule can give any of these codes a
        // text.
        EXPECT_EQ(ExplainStatusCode(code, -901), " ") << code;
        EXPECT_EQ(ExplainStatusCode(code, -902), " ") << code;
    }
}

// Walks every code of the table's ranges: the explained codes number exactly the table size, and every
// explanation is wrapped in full-width parentheses.
TEST(ErrorExplain, EveryEntryIsInFullWidthParenthesesAndTheTableHas368) {
    // 381 codes from the range plus three single probes, 384 in all. The conditional codes are
    // probed only with the SQL code that enables them.
    std::vector<std::pair<std::int64_t, int>> probes;
    for (std::int64_t code = kFirstCode; code <= kLastCode; ++code)
        probes.emplace_back(code, kAnySqlCode);
    probes.emplace_back(335544788, -901);
    probes.emplace_back(336330766, kAnySqlCode);
    probes.emplace_back(336330817, -902);

    const std::string open = "（";
    const std::string close = "）";
    int explained = 0;
    for (const auto& [code, sqlCode] : probes) {
        const std::string text = ExplainStatusCode(code, sqlCode);
        // Blank answers are skipped, so explained counts only codes that have an entry.
        if (text == " ") continue;
        ++explained;
        EXPECT_TRUE(text.starts_with(open)) << code << " " << text;
        EXPECT_TRUE(text.ends_with(close)) << code << " " << text;
        // The text must hold something more than the two brackets.
        EXPECT_GT(text.size(), open.size() + close.size()) << code;
    }
    EXPECT_EQ(ExplainTableSize(), 368);
    // With 384 probes, equality with 368 needs exactly 16 blanks among them, the same count as the
    // in-range codes listed as excluded above.
    EXPECT_EQ(explained, ExplainTableSize());
}

} // namespace
} // namespace morvik
