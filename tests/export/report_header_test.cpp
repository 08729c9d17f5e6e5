/*
 * Tests the SYSTEM and BASIC header nodes that the exporter base writes into a report. header()
 * writes both nodes, in that order, into a fresh Shift_JIS document and turns the saved
 * code-page-932 bytes back into UTF-8 for comparison. The fixture's registry store supplies the
 * product name and version, and each test sets the company name and fiscal-year dates on the
 * exporter before writing.
 */
#include "ExportFixture.h"

#include "export/XMLSaveDoc.h"
#include "platform/Text.h"

using namespace morvik;
using namespace morvik::test;

namespace {

using ReportHeader = ExportInstallation;

std::string header(TComDataExport& e) {
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    e.WriteSystemNode(doc);
    e.WriteBasicNode(doc);
    return platform::fromCp932(doc.SaveToBytes());
}

// The same PATTERN block closes BASIC in both tests, whatever function id, dates, company name or
// product these tests set.
const std::string kPattern = "<PATTERN><BS><CA><Doubtful>A2</Doubtful></CA><PPE><DepImp>B6</DepImp></PPE>"
                             "<IOA><Doubtful>C2</Doubtful><DepImp>D6</DepImp></IOA></BS>"
                             "<PL><Sales>E3</Sales><Cos>F1</Cos><Sga>G1</Sga></PL></PATTERN>";

} // namespace

TEST_F(ReportHeader, SystemAndBasicNodesOfALaunchedRun) {
    writeRegistry("[SOFTWARE\\Sorvane\\BrevantZaimu09]\r\nProduct=Brevant財務 & Co\r\nVersion=9.3.1\r\n");
    PlainExport e("", 12, "/cmd/out.xml");
    e.FKomonsakiName = "株式会社＜テスト＞";
    e.FKishu = platform::encodeDate(2023, 4, 1);
    e.FKimatu = platform::encodeDate(2024, 3, 31);
    // The ampersand in the product name comes out escaped twice as &amp;amp;, while the full-width
    // brackets in the company name need no escaping. Both dates print as YYYYMMDD.
    EXPECT_EQ(header(e),
              "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
              "<REPORT><SYSTEM><GYOUMUPREFIX>RC25</GYOUMUPREFIX><VERSION>1</VERSION>"
              "<FUNCTIONID>12</FUNCTIONID><CONNECTEDPROGRAMVER>9.0.0</CONNECTEDPROGRAMVER>"
              "<PROGRAMNAME>Brevant財務 &amp;amp; Co</PROGRAMNAME><PROGRAMVER>9.3.1</PROGRAMVER>"
              "</SYSTEM><BASIC><KOMONSAKINAME>株式会社＜テスト＞</KOMONSAKINAME>"
              "<JIGYOUNENDOFROM>20230401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20240331</JIGYOUNENDOTO>" +
                  kPattern + "</BASIC></REPORT>\n");
}

TEST_F(ReportHeader, EmptyValuesStillGiveTheirElements) {
    // A direct start gives function id 1. Without a registry store, PROGRAMNAME and PROGRAMVER are
    // empty, and empty values still appear as self-closing elements, so the node layout never
    // changes.
    PlainExport e("", 0, "");
    e.FKomonsakiName.clear();
    e.FKishu = platform::encodeDate(2007, 1, 1);
    e.FKimatu = platform::encodeDate(2007, 12, 31);
    std::string text = header(e);
    EXPECT_NE(text.find("<FUNCTIONID>1</FUNCTIONID>"), std::string::npos);
    EXPECT_NE(text.find("<PROGRAMNAME/><PROGRAMVER/>"), std::string::npos);
    EXPECT_NE(text.find("<KOMONSAKINAME/><JIGYOUNENDOFROM>20070101</JIGYOUNENDOFROM>"
                        "<JIGYOUNENDOTO>20071231</JIGYOUNENDOTO>" +
                        kPattern),
              std::string::npos)
        << text;
}
