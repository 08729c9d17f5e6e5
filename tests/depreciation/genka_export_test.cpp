/*
 * Tests the depreciation exporter's XML output and its failure paths, each run once per ledger
 * kind from bothLedgers(). Each test fills the ledger through give, points the exporter at the
 * fixture's query q and runs writeFile's four steps in order. It then checks the file bytes at
 * out(), the error's text, Code and Detail, and what dialogs recorded. failure() turns a thrown
 * EDataExportError into a value so tests can inspect it.
 */
#include "ScheduleFixture.h"

#include <filesystem>

using namespace morvik;
using namespace morvik::test;

namespace {

// The exporter's steps over a ledger in memory and in a company database (the company of LedgerTest: the
// fiscal year 1 April 2023 to 31 March 2024).
class DepreciationExport : public OverBothLedgers {
protected:
    // The Finish step's order: header, basic information, data, then the save.
    void writeFile(THojinZeiGenkaDataExport& e) {
        // The declared encoding is Shift_JIS, so the first test compares the saved bytes against
        // the expected text converted with platform::toCp932.
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        e.WriteSystemNode(doc);
        e.WriteBasicNode(doc);
        e.WriteData(doc);
        doc.SaveToFile(out());
    }
    // If writeFile returns normally, this records a non-fatal failure and returns an empty error,
    // so the calling test still runs its remaining checks.
    EDataExportError failure(THojinZeiGenkaDataExport& e) {
        try {
            writeFile(e);
        } catch (const EDataExportError& err) {
            return err;
        }
        ADD_FAILURE() << "no EDataExportError";
        return EDataExportError("", 0);
    }
};
INSTANTIATE_TEST_SUITE_P(Ledgers, DepreciationExport, bothLedgers(), LedgerKindNames());

} // namespace

TEST_P(DepreciationExport, WritesTheWholeFileAfterTheHeader) {
    // The registry entry's Product and Version values appear in the SYSTEM node as PROGRAMNAME and
    // PROGRAMVER.
    writeRegistry("[SOFTWARE\\Sorvane\\BrevantZaimu09]\r\nProduct=Brevant財務\r\nVersion=9.1.0\r\n");
    Asset a;
    a.GSHOUHOU = 4;
    // KISOKIN 300000 and SYOUKINKEI 100000 show up as 0200 and as 0400/0500 in both the
    // IKKATU_MEISAI and IKKATU_TOUKI nodes.
    a.KISOKIN = Y(300000);
    a.SYOUKINKEI = Y(100000);
    give({a});
    THojinZeiGenkaDataExport e("", 0, "");
    e.SetCompanyQuery(&q);
    e.FKomonsakiName = "株式会社①";
    // FKishu and FKimatu become JIGYOUNENDOFROM 20230401 and JIGYOUNENDOTO 20240331.
    e.FKishu = D(2023, 4, 1);
    e.FKimatu = D(2024, 3, 31);
    writeFile(e);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
        "<REPORT><SYSTEM><GYOUMUPREFIX>RC25</GYOUMUPREFIX><VERSION>1</VERSION><FUNCTIONID>1</FUNCTIONID>"
        "<CONNECTEDPROGRAMVER>9.0.0</CONNECTEDPROGRAMVER><PROGRAMNAME>Brevant財務</PROGRAMNAME>"
        "<PROGRAMVER>9.1.0</PROGRAMVER></SYSTEM><BASIC><KOMONSAKINAME>株式会社①</KOMONSAKINAME>"
        "<JIGYOUNENDOFROM>20230401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20240331</JIGYOUNENDOTO>"
        "<PATTERN><BS><CA><Doubtful>A2</Doubtful></CA><PPE><DepImp>B6</DepImp></PPE>"
        "<IOA><Doubtful>C2</Doubtful><DepImp>D6</DepImp></IOA></BS>"
        "<PL><Sales>E3</Sales><Cos>F1</Cos><Sga>G1</Sga></PL></PATTERN></BASIC>"
        "<DATA><HJK160819><IKKATU_MEISAI line=\"1\"><IKKATU_MEISAI_0110/><IKKATU_MEISAI_0120/>"
        "<IKKATU_MEISAI_0130/><IKKATU_MEISAI_0140/><IKKATU_MEISAI_0150/><IKKATU_MEISAI_0160/>"
        "<IKKATU_MEISAI_0200>300000</IKKATU_MEISAI_0200><IKKATU_MEISAI_0300>12</IKKATU_MEISAI_0300>"
        "<IKKATU_MEISAI_0400>100000</IKKATU_MEISAI_0400><IKKATU_MEISAI_0500>100000</IKKATU_MEISAI_0500>"
        "<IKKATU_MEISAI_0600/><IKKATU_MEISAI_0700/><IKKATU_MEISAI_0800/><IKKATU_MEISAI_0900/>"
        "<IKKATU_MEISAI_1000/></IKKATU_MEISAI><IKKATU_TOUKI><IKKATU_TOUKI_0200>300000</IKKATU_TOUKI_0200>"
        "<IKKATU_TOUKI_0300>12</IKKATU_TOUKI_0300><IKKATU_TOUKI_0400>100000</IKKATU_TOUKI_0400>"
        "<IKKATU_TOUKI_0500>100000</IKKATU_TOUKI_0500><IKKATU_TOUKI_0600/><IKKATU_TOUKI_0700/>"
        "<IKKATU_TOUKI_0800/><IKKATU_TOUKI_0900/><IKKATU_TOUKI_1000/></IKKATU_TOUKI></HJK160819></DATA>"
        "</REPORT>\n";
    EXPECT_EQ(readBytes(out()), platform::toCp932(expected));
    // A successful export shows no dialog.
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_P(DepreciationExport, NoAssetAtAllIsCodeSixteenWithoutAMessageAndWithoutAFile) {
    // An empty ledger fails with code 16 before any message is shown.
    give({});
    THojinZeiGenkaDataExport e("", 0, "");
    e.SetCompanyQuery(&q);
    EDataExportError err = failure(e);
    EXPECT_STREQ(err.what(), "対象の減価償却資産が登録されていません。");
    EXPECT_EQ(err.Code, 16);
    EXPECT_EQ(err.Detail, "");
    EXPECT_TRUE(dialogs.messages().empty());
    // No file is created when the export fails this way.
    EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_P(DepreciationExport, AssetWithoutAcquisitionDateIsCodeSevenAfterTheBuildersMessage) {
    // This earlier content lets the test show that a failed export leaves an existing file
    // untouched.
    writeBytes(out(), "previous file");
    Asset missing;
    missing.SYUTODATE = 0;
    // The default asset comes first, so the failure is raised by the second asset, whose SYUTODATE
    // is zero.
    give({Asset{}, missing});
    THojinZeiGenkaDataExport e("", 0, "");
    e.SetCompanyQuery(&q);
    EDataExportError err = failure(e);
    EXPECT_STREQ(err.what(), "減価償却資産の取得に失敗しました。");
    EXPECT_EQ(err.Code, 7);
    EXPECT_EQ(err.Detail, "");
    // The builder's message is shown first, and the caller then receives code 7 with an empty
    // Detail.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"例外エラー\r取得年月が設定されていません。\r\r"});
    EXPECT_EQ(readBytes(out()), "previous file");
    // The query still records exactly one commit, even though the export failed.
    EXPECT_EQ(q.commits, 1);
}

TEST_P(DepreciationExport, WithoutOpenCompanyDataTheDataStepFails) {
    // No company query is set, so the data step fails with code 7.
    THojinZeiGenkaDataExport e("", 0, "");
    EDataExportError err = failure(e);
    EXPECT_EQ(err.Code, 7);
    EXPECT_EQ(dialogs.lastText(), "例外エラー\r会社データが開かれていません。\r\r");
}
