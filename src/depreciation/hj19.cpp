#include "depreciation/hj19.h"

#include "settings/Dialogs.h"
#include "database/fb/DbError.h"
#include "depreciation/GenkaRates.h"
#include "depreciation/GenkaRules.h"
#include "export/XMLSaveDoc.h"

#include <bit>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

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

// The texts of one schedule's rows. Names, acquisition dates, small numbers and rates repeat from asset to
// asset: each is formatted once and its kept text shared by the rows, which saves the conversions of the
// names to code page 932 and back as well as memory. Amounts are formatted without a temporary string.
template <std::size_t N> class ScheduleTexts {
public:
    explicit ScheduleTexts(TGenkaRows<N>& rows) : rows_(rows) {}

    TGenkaText text(std::string_view s) { return rows_.text(s); }
    // Pattern "#": empty for zero.
    TGenkaText amount(Currency c) {
        const Currency yen = RoundCurr(1, c) / kYen;
        return yen == 0 ? 0 : integer(yen);
    }
    // Pattern "0".
    TGenkaText amount0(Currency c) { return integer(RoundCurr(1, c) / kYen); }
    // Plain decimal.
    TGenkaText integer(std::int64_t v) {
        if (v < 0 || v >= kSmall) return format(v);
        TGenkaText& t = small_[static_cast<std::size_t>(v)];
        if (t == 0) t = format(v);
        return t;
    }
    // Months of depreciation in the year.
    TGenkaText months(const AccQuery& q, int strCol, int endCol) {
        return integer(q.asInteger(endCol) - q.asInteger(strCol) + 1);
    }
    TGenkaText rate3(double v) { return rate(rates3_, v, FormatRate3); }
    TGenkaText rate5(double v) { return rate(rates5_, v, FormatRate5); }
    // FitBytes(name, 16).
    TGenkaText fitted(const std::string& name) {
        if (auto it = fitted_.find(name); it != fitted_.end()) return it->second;
        const TGenkaText t = rows_.text(FitBytes(name, 16));
        remember(fitted_, name, t);
        return t;
    }
    // The first two pieces of SplitBytes(name, 16); the second is empty for a name of one piece.
    std::pair<TGenkaText, TGenkaText> split(const std::string& name) {
        if (auto it = split_.find(name); it != split_.end()) return it->second;
        const std::vector<std::string> pieces = SplitBytes(name, 16);
        const std::pair<TGenkaText, TGenkaText> t{rows_.text(pieces[0]),
                                                  pieces.size() >= 2 ? rows_.text(pieces[1]) : 0};
        remember(split_, name, t);
        return t;
    }
    // Era name, era year, month and day of an acquisition date ("gg", "ee", "mm", "dd").
    const std::array<TGenkaText, 4>& date(platform::SerialDate d) {
        // A slot per day of an eleven-year window; a date sharing the slot of another is formatted anew.
        DateSlot& slot = dates_[static_cast<std::size_t>(static_cast<unsigned>(d) % kDateSlots)];
        if (!slot.used || slot.date != d) {
            const TEraDateParts p = EraDateParts(d);
            slot = {d, true, {rows_.text(p.gg), rows_.text(p.ee), rows_.text(p.mm), rows_.text(p.dd)}};
        }
        return slot.parts;
    }

private:
    static constexpr std::int64_t kSmall = 1000;
    // Names are remembered up to a bound: a ledger of distinct names must not grow a second copy of them.
    static constexpr std::size_t kNamesKept = 8192;

    TGenkaText format(std::int64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return rows_.text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    template <typename Format>
    TGenkaText rate(std::unordered_map<std::uint64_t, TGenkaText>& kept, double v, Format f) {
        auto [it, added] = kept.try_emplace(std::bit_cast<std::uint64_t>(v));
        if (added) it->second = rows_.text(f(v));
        return it->second;
    }
    template <typename Map, typename Value>
    static void remember(Map& m, const std::string& name, const Value& v) {
        if (m.size() >= kNamesKept) m.clear();
        m.emplace(name, v);
    }

    TGenkaRows<N>& rows_;
    std::array<TGenkaText, kSmall> small_{};
    std::unordered_map<std::uint64_t, TGenkaText> rates3_, rates5_;
    std::unordered_map<std::string, TGenkaText> fitted_;
    std::unordered_map<std::string, std::pair<TGenkaText, TGenkaText>> split_;
    struct DateSlot {
        platform::SerialDate date = 0;
        bool used = false;
        std::array<TGenkaText, 4> parts{};
    };
    static constexpr std::size_t kDateSlots = 4096;
    std::vector<DateSlot> dates_ = std::vector<DateSlot>(kDateSlots);
};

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
    ScheduleTexts<kTeigakuCols> T(FTeigakuRows);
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
    const TGenkaText processed = T.integer(FCompany.ProcessedMonths());
    const TGenkaText zokusei = T.text("2");
    const TGenkaText sum2122 = T.text("(21)+(22)");
    const bool yearUnderNewRules = FCompany.KISHU >= newRulesDay() && FCompany.KIMATU >= newRulesDay();

    for (; !q.eof(); q.next()) {
        TGenkaRow<kTeigakuCols>& row = FTeigakuRows.add();
        row[0] = zokusei;
        row[1] = T.fitted(q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row[3] = T.fitted(assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const std::array<TGenkaText, 4>& p = T.date(date);
        row[4] = p[0];
        row[5] = p[1];
        row[6] = p[2];
        row[7] = p[3];
        row[8] = p[0];
        row[9] = p[1];
        row[10] = p[2];
        row[11] = T.months(q, kstr, kend);
        row[12] = processed;
        row[13] = T.integer(q.asInteger(taiyou));
        const Currency syutokinV = q.asCurrency(syutokin);
        const Currency keiV = q.asCurrency(kei);
        const Currency matumiV = q.asCurrency(matumi);
        row[14] = T.amount(syutokinV);
        row[16] = row[14];
        row[17] = T.amount(matumiV);
        row[20] = row[17];
        row[21] = T.amount(keiV);
        row[23] = T.amount(keiV + matumiV);

        std::size_t total = 0;
        if (date < newRulesDay()) {
            // Old straight-line method: ten and five per cent of the acquisition price.
            const Currency r10 = RoundCurr(0, MulCurr(syutokinV, 0.1L));
            const Currency r5 = RoundCurr(0, MulCurr(syutokinV, 0.05L));
            row[24] = T.amount(r10);
            row[25] = T.amount(r5);
            if (yearUnderNewRules && r5 >= keiV + matumiV) {
                row[33] = T.amount0(keiV);
                total = 33;
            } else {
                row[26] = T.amount(syutokinV - r10);
                row[27] = T.rate3(q.asFloat(syouritu));
                row[28] = T.amount(q.asCurrency(futu));
                row[30] = T.amount(q.asCurrency(wari));
                row[31] = sum2122;
                row[32] = T.amount0(keiV);
                total = 32;
            }
        } else {
            row[34] = T.amount(q.asCurrency(kisokin));
            row[35] = T.rate3(q.asFloat(syouritu));
            row[36] = T.amount(q.asCurrency(futu));
            row[38] = T.amount(q.asCurrency(wari));
            row[39] = T.amount0(keiV);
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
    ScheduleTexts<kTeirituCols> T(FTeirituRows);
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
    const TGenkaText processed = T.integer(FCompany.ProcessedMonths());
    const TGenkaText zokusei = T.text("2");
    const TGenkaText sum2122 = T.text("(21)+(22)");
    const bool yearUnderNewRules = FCompany.KISHU >= newRulesDay() && FCompany.KIMATU >= newRulesDay();
    const bool yearBeforeNewRules = FCompany.KIMATU < newRulesDay();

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

        TGenkaRow<kTeirituCols>& row = FTeirituRows.add();
        row[0] = zokusei;
        row[1] = T.fitted(q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row[3] = T.fitted(assetName);
        if (date == 0) missingAcquisitionDate(assetName);
        const std::array<TGenkaText, 4>& p = T.date(date);
        row[4] = p[0];
        row[5] = p[1];
        row[6] = p[2];
        row[7] = p[3];
        row[8] = T.integer(flag250); // "0" when the column does not exist
        row[9] = p[0];
        row[10] = p[1];
        row[11] = p[2];
        row[12] = T.months(q, kstr, kend);
        row[13] = processed;
        const std::int64_t life = q.asInteger(taiyou);
        row[14] = T.integer(life);
        const Currency syutokinV = q.asCurrency(syutokin);
        const Currency kisokinV = q.asCurrency(kisokin);
        const Currency keiV = q.asCurrency(kei);
        const Currency matumiV = q.asCurrency(matumi);
        row[15] = T.amount(syutokinV);
        row[17] = row[15];
        row[19] = T.amount(matumiV);
        row[22] = row[19];
        row[23] = T.amount(keiV);
        row[25] = T.amount(keiV + matumiV);
        row[27] = T.amount(kisokinV);

        std::size_t total = 0;
        if (date < newRulesDay()) {
            // Old declining-balance method: five per cent of the acquisition price.
            const Currency r5 = RoundCurr(0, MulCurr(syutokinV, 0.05L));
            row[28] = T.amount(r5);
            if (yearUnderNewRules && r5 >= keiV + matumiV) {
                row[35] = T.amount0(keiV);
                total = 35;
            } else {
                row[29] = T.rate3(q.asFloat(syouritu));
                row[30] = T.amount(q.asCurrency(futu));
                row[32] = T.amount(q.asCurrency(wari));
                row[33] = sum2122;
                row[34] = T.amount0(keiV);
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
                row[18] = T.amount(syutokinV - choseiV);
            }
            row[37] = T.rate3(rateV);
            row[39] = T.amount(RoundCurr(0, beforeAdjust));
            row[40] = T.rate5(g);
            row[41] = T.amount(RoundCurr(0, guarantee));
            if (guarantee > beforeAdjust) {
                row[42] =
                    T.amount(q.asInteger(isInput) == 1 ? q.asCurrency(kaiteiInput) : q.asCurrency(kaitei));
                row[43] = T.rate3(k);
                row[44] = T.amount(q.asCurrency(futu));
            }
            row[46] = T.amount(q.asCurrency(wari));
            row[47] = T.amount0(keiV);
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
    ScheduleTexts<kKintouCols> T(FKintouRows);
    openAssets({"WHERE KS.GSHOUHOU=3"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int kisokin = c.need("KISOKIN"), taiyou = c.need("TAIYOUYY"), kei = c.need("SYOUKINKEI");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");
    const TGenkaText zokusei = T.text("1");

    for (; !q.eof(); q.next()) {
        TGenkaRow<kKintouCols>& row = FKintouRows.add();
        row[0] = zokusei;
        row[1] = T.fitted(q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row[3] = T.fitted(assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const std::array<TGenkaText, 4>& p = T.date(date);
        row[4] = p[0];
        row[5] = p[1];
        row[6] = p[2];
        row[7] = T.amount(q.asCurrency(kisokin));
        row[8] = T.integer(q.asInteger(taiyou) * 12);
        row[9] = T.months(q, kstr, kend);
        row[10] = T.amount(q.asCurrency(kei));
        row[11] = row[10];
    }
    q.close();
    if (!FKintouRows.empty()) FStatus = kGenkaMade;
}

// Lump-sum depreciable assets (GSHOUHOU 4) and their totals line.
void THojinZeiGenka19DataMake::MakeIkkatu() {
    FIkkatuCodes = IkkatuCodes();
    FIkkatuRows.clear();
    ScheduleTexts<kIkkatuCols> T(FIkkatuRows);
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
        TGenkaRow<kIkkatuCols>& row = FIkkatuRows.add();
        const Currency kisokinV = q.asCurrency(kisokin);
        total += kisokinV;
        row[6] = T.amount(kisokinV);
        row[7] = T.months(q, kstr, kend);
        row[8] = T.amount(q.asCurrency(kei));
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
    ScheduleTexts<kShougakuCols> T(FShougakuRows);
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
    for (; !q.eof(); q.next()) {
        TGenkaRow<kShougakuCols>& row = FShougakuRows.add();
        std::tie(row[0], row[1]) = T.split(q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        std::tie(row[6], row[7]) = T.split(assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const std::array<TGenkaText, 4>& p = T.date(date);
        row[9] = p[0];
        row[10] = p[1];
        row[11] = p[2];
        row[12] = T.amount(q.asCurrency(syutokin));
        row[14] = row[12];
    }
    q.close();
    if (!FShougakuRows.empty()) FStatus = kGenkaMade;
}

// Lease assets (GSHOUHOU 6).
void THojinZeiGenka19DataMake::MakeLease() {
    FLeaseCodes = LeaseCodes();
    FLeaseRows.clear();
    ScheduleTexts<kLeaseCols> T(FLeaseRows);
    openAssets({"WHERE KS.GSHOUHOU=6"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int syutokin = c.need("SYUTOKIN"), zanka = c.need("ZANKAHOSYOUGAKU"), taiyou = c.need("TAIYOUYY");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND"), futu = c.need("FUTUSYOUKIN");
    const TGenkaText zokusei = T.text("1");

    for (; !q.eof(); q.next()) {
        TGenkaRow<kLeaseCols>& row = FLeaseRows.add();
        row[0] = zokusei;
        row[1] = T.fitted(q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row[3] = T.fitted(assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        const std::array<TGenkaText, 4>& p = T.date(date);
        row[4] = p[0];
        row[5] = p[1];
        row[6] = p[2];
        row[7] = p[3];
        row[8] = p[0];
        row[9] = p[1];
        row[10] = p[2];
        const Currency syutokinV = q.asCurrency(syutokin);
        const Currency zankaV = q.asCurrency(zanka);
        row[29] = T.amount(syutokinV);
        row[30] = T.amount(zankaV);
        row[31] = T.amount(syutokinV - zankaV);
        row[37] = T.integer(q.asInteger(taiyou));
        row[38] = T.months(q, kstr, kend);
        row[39] = T.amount(q.asCurrency(futu));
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
