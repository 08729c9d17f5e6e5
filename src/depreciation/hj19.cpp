#include "depreciation/hj19.h"

#include "controls/Dialogs.h"
#include "database/DbError.h"
#include "depreciation/GenkaRates.h"
#include "depreciation/GenkaRules.h"
#include "export/XMLSaveDoc.h"

#include <exception>
#include <stdexcept>

namespace morvik {
namespace {

template <std::size_t N>
TGenkaCodes<N> makeCodes(const char* zokusei, const char* prefix,
                         const std::array<const char*, N>& suffixes) {
    TGenkaCodes<N> codes;
    for (std::size_t i = 0; i < N; ++i)
        codes[i] = (i == 0 && zokusei) ? std::string(zokusei) : std::string(prefix) + suffixes[i];
    return codes;
}

// The first day of the new depreciation rules (assets acquired from 1 April 2007) and of the 200 % table.
platform::SerialDate newRulesDay() {
    static const platform::SerialDate d = platform::encodeDate(2007, 4, 1);
    return d;
}
platform::SerialDate table200Day() {
    static const platform::SerialDate d = platform::encodeDate(2012, 4, 1);
    return d;
}

// Extended-precision third (just above 1/3 where long double is the x87 format, as the accounting product
// computes it). A third of an amount in 1/10000 yen is never a tie, so the rounded result is exact anyway.
constexpr long double kOneThird = 1.0L / 3.0L;

// Closes the query however the reading ends.
class QueryCloser {
public:
    explicit QueryCloser(AccQuery& q) : q_(q) {}
    ~QueryCloser() {
        try {
            q_.close();
        } catch (...) {
            // The reading already failed or succeeded; closing adds nothing to report.
        }
    }
    QueryCloser(const QueryCloser&) = delete;
    QueryCloser& operator=(const QueryCloser&) = delete;

private:
    AccQuery& q_;
};

// Positions of the asset columns of one result, resolved once per open.
struct AssetColumns {
    explicit AssetColumns(const AccQuery& q) : q_(q) {}
    int need(std::string_view name) const { return q_.requireField(name); }
    int optional(std::string_view name) const { return q_.fieldIndex(name); }

private:
    const AccQuery& q_;
};

void missingAcquisitionDate(const std::string& assetName) {
    throw EDataExportError("取得年月が設定されていません。", 4, "資産名:" + assetName);
}

std::string monthsOf(const AccQuery& q, int strCol, int endCol) {
    return std::to_string(q.asInteger(endCol) - q.asInteger(strCol) + 1);
}

template <std::size_t N>
TXmlNode writeSchedule(TXmlSaveDoc& doc, TXmlNode data, const std::string& tableName,
                       const std::string& lineName, const TGenkaCodes<N>& codes, const TGenkaRows<N>& rows) {
    TXmlNode table = doc.AddElement(data, tableName);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TXmlNode r = doc.AddElement(table, lineName, "line", std::to_string(i + 1));
        const TGenkaRow<N>& row = rows[i];
        for (std::size_t k = 0; k < N; ++k)
            doc.AddTextElement(r, codes[k], rows.str(row[k]));
    }
    return table;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Item codes

const TGenkaCodes<kTeigakuCols>& TeigakuCodes() {
    static const TGenkaCodes<kTeigakuCols> codes = makeCodes<kTeigakuCols>(
        "TEIGAKU_MEISAI_19_ZOKUSEI", "TEIGAKU_MEISAI_19_",
        {"",     "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0510", "0520", "0530",
         "0540", "0550", "0600", "0700", "0800", "0900", "1000", "1100", "1200", "1300", "1400",
         "1500", "1600", "1700", "1800", "1900", "2000", "2100", "2210", "2220", "2310", "2320",
         "2400", "2500", "2600", "2700", "2810", "2820", "2900", "3000", "3110", "3120", "3130",
         "3210", "3220", "3300", "3400", "3500", "3600", "3700", "3800", "3900", "4000", "4100",
         "4200", "4300", "4400", "4500", "4600", "4700"});
    return codes;
}

const TGenkaCodes<kTeirituCols>& TeirituCodes() {
    static const TGenkaCodes<kTeirituCols> codes = makeCodes<kTeirituCols>(
        "TEIRITU_MEISAI_19_ZOKUSEI", "TEIRITU_MEISAI_19_",
        {"",     "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0450", "0510", "0520", "0530",
         "0540", "0550", "0600", "0700", "0800", "0900", "0910", "1000", "1100", "1200", "1300", "1400",
         "1500", "1600", "1700", "1800", "1900", "2000", "2100", "2210", "2220", "2310", "2320", "2400",
         "2510", "2500", "2610", "2600", "2700", "2800", "2900", "3000", "3100", "3210", "3220", "3300",
         "3400", "3510", "3520", "3530", "3610", "3620", "3700", "3800", "3900", "4000", "4100", "4200",
         "4300", "4400", "4500", "4600", "4700", "4800", "4900", "5000", "5100"});
    return codes;
}

const TGenkaCodes<kLeaseCols>& LeaseCodes() {
    static const TGenkaCodes<kLeaseCols> codes = makeCodes<kLeaseCols>(
        "LEASE_MEISAI_ZOKUSEI", "LEASE_MEISAI_",
        {"",     "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0510", "0520", "0530", "0600",
         "0700", "0800", "0900", "1000", "1110", "1120", "1130", "1140", "1150", "1160", "1170", "1180",
         "1200", "1300", "1400", "1500", "1600", "1700", "1800", "1900", "2000", "2100", "2200", "2300",
         "2410", "2420", "2500", "2600", "2710", "2720", "2730", "2810", "2820", "2900", "3000", "3100",
         "3200", "3300", "3400", "3500", "3600", "3700", "3800", "3900", "4000", "4100", "4200", "4300"});
    return codes;
}

const TGenkaCodes<kKintouCols>& KintouCodes() {
    static const TGenkaCodes<kKintouCols> codes =
        makeCodes<kKintouCols>("KINTOUSHOUKYAKU_MEISAI_ZOKUSEI", "KINTOUSHOUKYAKU_MEISAI_",
                               {"", "0110", "0120", "0130", "0210", "0220", "0230", "0300", "0400", "0500",
                                "0600", "0700", "0800", "0900", "1000", "1100", "1200"});
    return codes;
}

const TGenkaCodes<kShougakuCols>& ShougakuCodes() {
    static const TGenkaCodes<kShougakuCols> codes =
        makeCodes<kShougakuCols>(nullptr, "SHOUGAKU_MEISAI_",
                                 {"0110", "0120", "0130", "0210", "0220", "0230", "0310", "0320", "0330",
                                  "0410", "0420", "0430", "0500", "0600", "0700"});
    return codes;
}

const TGenkaCodes<kIkkatuCols>& IkkatuCodes() {
    static const TGenkaCodes<kIkkatuCols> codes =
        makeCodes<kIkkatuCols>(nullptr, "IKKATU_MEISAI_",
                               {"0110", "0120", "0130", "0140", "0150", "0160", "0200", "0300", "0400",
                                "0500", "0600", "0700", "0800", "0900", "1000"});
    return codes;
}

const TGenkaCodes<kIkkatuToukiCols>& IkkatuToukiCodes() {
    static const TGenkaCodes<kIkkatuToukiCols> codes = makeCodes<kIkkatuToukiCols>(
        nullptr, "IKKATU_TOUKI_", {"0200", "0300", "0400", "0500", "0600", "0700", "0800", "0900", "1000"});
    return codes;
}

// ---------------------------------------------------------------------------------------------------------
// Builder

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(AccQuery* query) : FQuery(query) {}

std::string THojinZeiGenka19DataMake::GetTableName(std::int32_t scheduleNo) const {
    switch (scheduleNo) {
    case 1:
        return "HJK160119";
    case 2:
        return "HJK160219";
    case 3:
        return "HJK160419";
    case 4:
        return "HJK160619";
    case 5:
        return "HJK160719";
    case 6:
        return "HJK160819";
    default:
        return {};
    }
}

std::string THojinZeiGenka19DataMake::GetLineName(std::int32_t scheduleNo, std::int32_t variant) const {
    if (variant == 0) {
        switch (scheduleNo) {
        case 1:
            return "TEIGAKU_MEISAI_19";
        case 2:
            return "TEIRITU_MEISAI_19";
        case 3:
            return "LEASE_MEISAI";
        case 4:
            return "KINTOUSHOUKYAKU_MEISAI";
        case 5:
            return "SHOUGAKU_MEISAI";
        case 6:
            return "IKKATU_MEISAI";
        default:
            return {};
        }
    }
    if (variant == 1) {
        if (scheduleNo == 3) return "LEASE_OTHER";
        if (scheduleNo == 6) return "IKKATU_TOUKI";
    }
    return {};
}

AccQuery& THojinZeiGenka19DataMake::query() {
    if (!FQuery) throw std::runtime_error("会社データが開かれていません。");
    return *FQuery;
}

void THojinZeiGenka19DataMake::openAssets(std::initializer_list<std::string_view> selection) {
    AccQuery& q = query();
    q.close();
    q.clearSql();
    q.addSql("SELECT KS.*,K.KNAME FROM KS_SISAN KS");
    q.addSql("INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)");
    for (std::string_view line : selection)
        q.addSql(line);
    q.addSql("ORDER BY KS.KANRI,KS.REC");
}

std::int32_t THojinZeiGenka19DataMake::MakeData(TXmlSaveDoc& doc) {
    FStatus = kGenkaNoAsset;
    bool started = false;
    try {
        AccQuery& q = query();
        if (!q.transactionActive()) {
            q.startTransaction();
            started = true;
        }
        FCompany = LoadGenkaCompanyValues(q);
        MakeTeigaku();
        MakeTeiritu();
        MakeKintou();
        MakeShougaku();
        MakeIkkatu();
        MakeLease();
        if (started) {
            q.commit();
            started = false;
        }
    } catch (const std::exception& e) {
        // The reading transaction ends here also after a failure; a failed commit adds nothing to what is
        // reported below.
        if (started) {
            try {
                FQuery->commit();
            } catch (...) {
            }
        }
        const bool database = dynamic_cast<const EDatabaseError*>(&e) != nullptr;
        dialogs().message(MsgKind::Error,
                          std::string(database ? "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r" : "例外エラー\r") + e.what() + "\r" + "\r",
                          MsgButtons::Ok);
        FStatus = kGenkaFailed;
        return FStatus;
    }

    // Each schedule's rows are let go once written: the document holds them from then on.
    TXmlNode data = doc.AddElement(TXmlNode(), "DATA");
    if (!FTeigakuRows.empty()) {
        writeSchedule(doc, data, GetTableName(1), GetLineName(1, 0), FTeigakuCodes, FTeigakuRows);
        FTeigakuRows.clear();
    }
    if (!FTeirituRows.empty()) {
        writeSchedule(doc, data, GetTableName(2), GetLineName(2, 0), FTeirituCodes, FTeirituRows);
        FTeirituRows.clear();
    }
    if (!FLeaseRows.empty()) {
        TXmlNode table =
            writeSchedule(doc, data, GetTableName(3), GetLineName(3, 0), FLeaseCodes, FLeaseRows);
        FLeaseRows.clear();
        TXmlNode other = doc.AddElement(table, GetLineName(3, 1));
        doc.AddTextElement(other, "LEASE_BIKOU_UP", "");
        doc.AddTextElement(other, "LEASE_BIKOU_DW", "");
    }
    if (!FKintouRows.empty()) {
        writeSchedule(doc, data, GetTableName(4), GetLineName(4, 0), FKintouCodes, FKintouRows);
        FKintouRows.clear();
    }
    if (!FShougakuRows.empty()) {
        writeSchedule(doc, data, GetTableName(5), GetLineName(5, 0), FShougakuCodes, FShougakuRows);
        FShougakuRows.clear();
    }
    if (!FIkkatuRows.empty()) {
        TXmlNode table =
            writeSchedule(doc, data, GetTableName(6), GetLineName(6, 0), FIkkatuCodes, FIkkatuRows);
        FIkkatuRows.clear();
        TXmlNode touki = doc.AddElement(table, GetLineName(6, 1));
        for (std::size_t k = 0; k < kIkkatuToukiCols; ++k)
            doc.AddTextElement(touki, FIkkatuToukiCodes[k], FIkkatuToukiValues[k]);
    }
    return FStatus;
}

// Straight-line method (GSHOUHOU 1).
void THojinZeiGenka19DataMake::MakeTeigaku() {
    FTeigakuCodes = TeigakuCodes();
    FTeigakuRows.clear();
    auto& R = FTeigakuRows;
    // Rates repeat from asset to asset; their text is kept once.
    double lastRate = 0;
    TGenkaText lastRateText = 0;
    auto rate3 = [&](double v) {
        if (lastRateText == 0 || v != lastRate) {
            lastRateText = R.text(FormatRate3(v));
            lastRate = v;
        }
        return lastRateText;
    };
    openAssets({"WHERE KS.GSHOUHOU=1"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int syutokin = c.need("SYUTOKIN"), kisokin = c.need("KISOKIN"), taiyou = c.need("TAIYOUYY");
    const int syouritu = c.need("SYOURITU"), kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");
    const int futu = c.need("FUTUSYOUKIN"), wari = c.need("WARISYOUKIN"), kei = c.need("SYOUKINKEI");
    const int matumi = c.need("MATUMISYOUKIN");
    const TGenkaText processed = R.text(std::to_string(FCompany.ProcessedMonths()));
    const bool yearUnderNewRules = FCompany.KISHU >= newRulesDay() && FCompany.KIMATU >= newRulesDay();

    std::string lastKname; // account names repeat from row to row
    TGenkaText lastKnameFit = 0;
    for (; !q.eof(); q.next()) {
        TGenkaRow<kTeigakuCols>& row = R.add();
        row[0] = R.text("2");
        std::string name = q.asText(kname);
        if (name != lastKname || lastKnameFit == 0) {
            lastKnameFit = R.text(FitBytes(name, 16));
            lastKname = std::move(name);
        }
        row[1] = lastKnameFit;
        const std::string assetName = q.asText(meisyou);
        row[3] = R.text(FitBytes(assetName, 16));
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const TEraDateParts p = EraDateParts(date);
        row[4] = R.text(p.gg);
        row[5] = R.text(p.ee);
        row[6] = R.text(p.mm);
        row[7] = R.text(p.dd);
        row[8] = row[4];
        row[9] = row[5];
        row[10] = row[6];
        row[11] = R.text(monthsOf(q, kstr, kend));
        row[12] = processed;
        row[13] = R.text(std::to_string(q.asInteger(taiyou)));
        const Currency syutokinV = q.asCurrency(syutokin);
        const Currency keiV = q.asCurrency(kei);
        const Currency matumiV = q.asCurrency(matumi);
        row[14] = R.text(FormatCurr(syutokinV));
        row[16] = row[14];
        row[17] = R.text(FormatCurr(matumiV));
        row[20] = row[17];
        row[21] = R.text(FormatCurr(keiV));
        row[23] = R.text(FormatCurr(keiV + matumiV));

        std::size_t total = 0;
        if (date < newRulesDay()) {
            // Old straight-line method: ten and five per cent of the acquisition price.
            const Currency r10 = RoundCurr(0, MulCurr(syutokinV, 0.1L));
            const Currency r5 = RoundCurr(0, MulCurr(syutokinV, 0.05L));
            row[24] = R.text(FormatCurr(r10));
            row[25] = R.text(FormatCurr(r5));
            if (yearUnderNewRules && r5 >= keiV + matumiV) {
                row[33] = R.text(FormatCurr0(keiV));
                total = 33;
            } else {
                row[26] = R.text(FormatCurr(syutokinV - r10));
                row[27] = rate3(q.asFloat(syouritu));
                row[28] = R.text(FormatCurr(q.asCurrency(futu)));
                row[30] = R.text(FormatCurr(q.asCurrency(wari)));
                row[31] = R.text("(21)+(22)");
                row[32] = R.text(FormatCurr0(keiV));
                total = 32;
            }
        } else {
            row[34] = R.text(FormatCurr(q.asCurrency(kisokin)));
            row[35] = rate3(q.asFloat(syouritu));
            row[36] = R.text(FormatCurr(q.asCurrency(futu)));
            row[38] = R.text(FormatCurr(q.asCurrency(wari)));
            row[39] = R.text(FormatCurr0(keiV));
            total = 39;
        }
        row[40] = row[total];
        row[47] = row[total];
        row[48] = row[total];
    }
    q.close();
    if (!FTeigakuRows.empty()) FStatus = kGenkaMade;
}

// Declining-balance method (GSHOUHOU 2).
void THojinZeiGenka19DataMake::MakeTeiritu() {
    FTeirituCodes = TeirituCodes();
    FTeirituRows.clear();
    auto& R = FTeirituRows;
    // Rates repeat from asset to asset; their text is kept once.
    double lastRate = 0;
    TGenkaText lastRateText = 0;
    auto rate3 = [&](double v) {
        if (lastRateText == 0 || v != lastRate) {
            lastRateText = R.text(FormatRate3(v));
            lastRate = v;
        }
        return lastRateText;
    };
    openAssets({"WHERE KS.GSHOUHOU=2"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int syutokin = c.need("SYUTOKIN"), kisokin = c.need("KISOKIN"), taiyou = c.need("TAIYOUYY");
    const int syouritu = c.need("SYOURITU"), kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");
    const int futu = c.need("FUTUSYOUKIN"), wari = c.need("WARISYOUKIN"), kei = c.need("SYOUKINKEI");
    const int matumi = c.need("MATUMISYOUKIN"), kaitei = c.need("KAITEISYUTOKUKAGAKU");
    const int kaiteiInput = c.need("KAITEISYUTOKUKAGAKU_INPUT"), isInput = c.need("ISINPKAITEISYUTOKUKAGAKU");
    // Columns that older data sets do not have.
    const int teiritu250 = c.optional("TEIRITU250"), teiritu200 = c.optional("TEIRITU200");
    const int chosei = c.optional("SYUTOKUKAGAKUCHOSEI");
    const TGenkaText processed = R.text(std::to_string(FCompany.ProcessedMonths()));
    const bool yearUnderNewRules = FCompany.KISHU >= newRulesDay() && FCompany.KIMATU >= newRulesDay();
    const bool yearBeforeNewRules = FCompany.KIMATU < newRulesDay();

    std::string lastKname;
    TGenkaText lastKnameFit = 0;
    for (; !q.eof(); q.next()) {
        const std::int64_t flag250 = teiritu250 >= 0 ? q.asInteger(teiritu250) : 0;
        const std::int64_t flag200 = teiritu200 >= 0 ? q.asInteger(teiritu200) : 0;
        const platform::SerialDate date = q.asDate(syutodate);

        // The 250 % table, except: acquired from 1 April 2007 with the 200 % transitional flag, or acquired
        // from 1 April 2012 without keeping the 250 % table by its own flag. A year ending before the new
        // rules always uses the 250 % table.
        TGenkaRateTable table = TGenkaRateTable::Teiritu250;
        if (!yearBeforeNewRules) {
            if (date < table200Day()) {
                if (date >= newRulesDay() && flag200 == 1) table = TGenkaRateTable::Teiritu200;
            } else if (!(flag250 == 1 && flag200 != 1)) {
                table = TGenkaRateTable::Teiritu200;
            }
        }

        TGenkaRow<kTeirituCols>& row = R.add();
        row[0] = R.text("2");
        std::string name = q.asText(kname);
        if (name != lastKname || lastKnameFit == 0) {
            lastKnameFit = R.text(FitBytes(name, 16));
            lastKname = std::move(name);
        }
        row[1] = lastKnameFit;
        const std::string assetName = q.asText(meisyou);
        row[3] = R.text(FitBytes(assetName, 16));
        if (date == 0) missingAcquisitionDate(assetName);
        const TEraDateParts p = EraDateParts(date);
        row[4] = R.text(p.gg);
        row[5] = R.text(p.ee);
        row[6] = R.text(p.mm);
        row[7] = R.text(p.dd);
        row[8] = R.text(teiritu250 >= 0 ? std::to_string(flag250) : "0");
        row[9] = row[4];
        row[10] = row[5];
        row[11] = row[6];
        row[12] = R.text(monthsOf(q, kstr, kend));
        row[13] = processed;
        const std::int64_t life = q.asInteger(taiyou);
        row[14] = R.text(std::to_string(life));
        const Currency syutokinV = q.asCurrency(syutokin);
        const Currency kisokinV = q.asCurrency(kisokin);
        const Currency keiV = q.asCurrency(kei);
        const Currency matumiV = q.asCurrency(matumi);
        row[15] = R.text(FormatCurr(syutokinV));
        row[17] = row[15];
        row[19] = R.text(FormatCurr(matumiV));
        row[22] = row[19];
        row[23] = R.text(FormatCurr(keiV));
        row[25] = R.text(FormatCurr(keiV + matumiV));
        row[27] = R.text(FormatCurr(kisokinV));

        std::size_t total = 0;
        if (date < newRulesDay()) {
            // Old declining-balance method: five per cent of the acquisition price.
            const Currency r5 = RoundCurr(0, MulCurr(syutokinV, 0.05L));
            row[28] = R.text(FormatCurr(r5));
            if (yearUnderNewRules && r5 >= keiV + matumiV) {
                row[35] = R.text(FormatCurr0(keiV));
                total = 35;
            } else {
                row[29] = rate3(q.asFloat(syouritu));
                row[30] = R.text(FormatCurr(q.asCurrency(futu)));
                row[32] = R.text(FormatCurr(q.asCurrency(wari)));
                row[33] = R.text("(21)+(22)");
                row[34] = R.text(FormatCurr0(keiV));
                total = 34;
            }
        } else {
            const TGenkaRateRec& rate = GenkaRate(table, life);
            const double g = rate.HosyouRitu;
            const double k = rate.KaiteiRitu;
            const double rateV = q.asFloat(syouritu);
            Currency guarantee = MulCurr(syutokinV, g);
            const Currency beforeAdjust = MulCurr(kisokinV, rateV);
            if (flag200 == 1) {
                const Currency choseiV = chosei >= 0 ? q.asCurrency(chosei) : 0;
                guarantee = RoundCurr(0, MulCurr(choseiV, g));
                row[18] = R.text(FormatCurr(syutokinV - choseiV));
            }
            row[37] = rate3(rateV);
            row[39] = R.text(FormatCurr(RoundCurr(0, beforeAdjust)));
            row[40] = R.text(FormatRate5(g));
            row[41] = R.text(FormatCurr(RoundCurr(0, guarantee)));
            if (guarantee > beforeAdjust) {
                row[42] = R.text(q.asInteger(isInput) == 1 ? FormatCurr(q.asCurrency(kaiteiInput))
                                                           : FormatCurr(q.asCurrency(kaitei)));
                row[43] = R.text(FormatRate3(k));
                row[44] = R.text(FormatCurr(q.asCurrency(futu)));
            }
            row[46] = R.text(FormatCurr(q.asCurrency(wari)));
            row[47] = R.text(FormatCurr0(keiV));
            total = 47;
        }
        row[48] = row[total];
        row[55] = row[total];
        row[56] = row[total];
    }
    q.close();
    if (!FTeirituRows.empty()) FStatus = kGenkaMade;
}

// Equal-instalment amortisation (GSHOUHOU 3).
void THojinZeiGenka19DataMake::MakeKintou() {
    FKintouCodes = KintouCodes();
    FKintouRows.clear();
    auto& R = FKintouRows;
    openAssets({"WHERE KS.GSHOUHOU=3"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int kisokin = c.need("KISOKIN"), taiyou = c.need("TAIYOUYY"), kei = c.need("SYOUKINKEI");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");

    for (; !q.eof(); q.next()) {
        TGenkaRow<kKintouCols>& row = R.add();
        row[0] = R.text("1");
        row[1] = R.text(FitBytes(q.asText(kname), 16));
        const std::string assetName = q.asText(meisyou);
        row[3] = R.text(FitBytes(assetName, 16));
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const TEraDateParts p = EraDateParts(date);
        row[4] = R.text(p.gg);
        row[5] = R.text(p.ee);
        row[6] = R.text(p.mm);
        row[7] = R.text(FormatCurr(q.asCurrency(kisokin)));
        row[8] = R.text(std::to_string(q.asInteger(taiyou) * 12));
        row[9] = R.text(monthsOf(q, kstr, kend));
        row[10] = R.text(FormatCurr(q.asCurrency(kei)));
        row[11] = row[10];
    }
    q.close();
    if (!FKintouRows.empty()) FStatus = kGenkaMade;
}

// Lump-sum depreciable assets (GSHOUHOU 4) and their totals line.
void THojinZeiGenka19DataMake::MakeIkkatu() {
    FIkkatuCodes = IkkatuCodes();
    FIkkatuRows.clear();
    auto& R = FIkkatuRows;
    FIkkatuToukiCodes = IkkatuToukiCodes();
    openAssets({"WHERE KS.GSHOUHOU=4"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kisokin = c.need("KISOKIN"), kei = c.need("SYOUKINKEI");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");

    Currency total = 0;
    for (; !q.eof(); q.next()) {
        TGenkaRow<kIkkatuCols>& row = R.add();
        const Currency kisokinV = q.asCurrency(kisokin);
        total += kisokinV;
        row[6] = R.text(FormatCurr(kisokinV));
        row[7] = R.text(monthsOf(q, kstr, kend));
        row[8] = R.text(FormatCurr(q.asCurrency(kei)));
        row[9] = row[8];
    }
    q.close();
    if (!FIkkatuRows.empty()) {
        FIkkatuToukiValues = {};
        FIkkatuToukiValues[0] = FormatCurr(total);
        FIkkatuToukiValues[1] = "12";
        FIkkatuToukiValues[2] = FormatCurr(RoundCurr(FCompany.SDAI_HASUU1, MulCurr(total, kOneThird)));
        FIkkatuToukiValues[3] = FIkkatuToukiValues[2];
        FStatus = kGenkaMade;
    }
}

// Small-amount depreciable assets acquired within the fiscal year (GSHOUHOU 5).
void THojinZeiGenka19DataMake::MakeShougaku() {
    FShougakuCodes = ShougakuCodes();
    FShougakuRows.clear();
    auto& R = FShougakuRows;
    AccQuery& q = query();
    q.close();
    q.clearSql();
    q.addSql("SELECT KS.*,K.KNAME FROM KS_SISAN KS");
    q.addSql("INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)");
    q.addSql("WHERE (KS.GSHOUHOU=5)");
    q.addSql("AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)");
    q.addSql("ORDER BY KS.KANRI,KS.REC");
    q.setDateParam("KIKAN1", FCompany.KISHU);
    q.setDateParam("KIKAN2", FCompany.KIMATU);
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int syutokin = c.need("SYUTOKIN");

    // A name of more than two pieces keeps its first two rather than losing the whole name.
    auto putName = [&R](const std::string& text, TGenkaText& first, TGenkaText& second) {
        std::vector<std::string> pieces = SplitBytes(text, 16);
        first = R.text(pieces[0]);
        if (pieces.size() >= 2) second = R.text(pieces[1]);
    };
    for (; !q.eof(); q.next()) {
        TGenkaRow<kShougakuCols>& row = R.add();
        putName(q.asText(kname), row[0], row[1]);
        const std::string assetName = q.asText(meisyou);
        putName(assetName, row[6], row[7]);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const TEraDateParts p = EraDateParts(date);
        row[9] = R.text(p.gg);
        row[10] = R.text(p.ee);
        row[11] = R.text(p.mm);
        row[12] = R.text(FormatCurr(q.asCurrency(syutokin)));
        row[14] = row[12];
    }
    q.close();
    if (!FShougakuRows.empty()) FStatus = kGenkaMade;
}

// Lease assets (GSHOUHOU 6).
void THojinZeiGenka19DataMake::MakeLease() {
    FLeaseCodes = LeaseCodes();
    FLeaseRows.clear();
    auto& R = FLeaseRows;
    openAssets({"WHERE KS.GSHOUHOU=6"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int syutokin = c.need("SYUTOKIN"), zanka = c.need("ZANKAHOSYOUGAKU"), taiyou = c.need("TAIYOUYY");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND"), futu = c.need("FUTUSYOUKIN");

    for (; !q.eof(); q.next()) {
        TGenkaRow<kLeaseCols>& row = R.add();
        row[0] = R.text("1");
        row[1] = R.text(FitBytes(q.asText(kname), 16));
        const std::string assetName = q.asText(meisyou);
        row[3] = R.text(FitBytes(assetName, 16));
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const TEraDateParts p = EraDateParts(date);
        row[4] = R.text(p.gg);
        row[5] = R.text(p.ee);
        row[6] = R.text(p.mm);
        row[7] = R.text(p.dd);
        row[8] = row[4];
        row[9] = row[5];
        row[10] = row[6];
        const Currency syutokinV = q.asCurrency(syutokin);
        const Currency zankaV = q.asCurrency(zanka);
        row[29] = R.text(FormatCurr(syutokinV));
        row[30] = R.text(FormatCurr(zankaV));
        row[31] = R.text(FormatCurr(syutokinV - zankaV));
        row[37] = R.text(std::to_string(q.asInteger(taiyou)));
        row[38] = R.text(monthsOf(q, kstr, kend));
        row[39] = R.text(FormatCurr(q.asCurrency(futu)));
    }
    q.close();
    if (!FLeaseRows.empty()) FStatus = kGenkaMade;
}

// ---------------------------------------------------------------------------------------------------------
// Exporter

void THojinZeiGenkaDataExport::WriteData(TXmlSaveDoc& doc) {
    std::int32_t result = kGenkaFailed;
    {
        THojinZeiGenka19DataMake maker(FQuery);
        result = maker.MakeData(doc);
    }
    if (result == kGenkaMade) return;
    if (result == kGenkaNoAsset) throw EDataExportError("対象の減価償却資産が登録されていません。", 16);
    throw EDataExportError("減価償却資産の取得に失敗しました。", 7);
}

} // namespace morvik
