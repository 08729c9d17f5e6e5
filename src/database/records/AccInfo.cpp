/*
 * Pure computations behind the company information record, with no database access. They turn
 * DATATYPE and CODETYPE into names, a clinic flag and account name lists. They do the
 * accounting-month arithmetic under a closing day, map months to slots of a sixteen-period year,
 * and build the current and two earlier fiscal years' dates. computeDerivedValues ties these
 * together for a filled TACCINF and fills the type names first, so an unsupported type raises
 * EDataKindError before any date is computed.
 */
#include "database/records/AccInfo.h"

#include <cstdio>

namespace morvik {
namespace {

constexpr const char* kDataTypeError = "このプログラムでは、該当のデータタイプを処理することが出来ません。";
constexpr const char* kCodeTypeError = "このプログラムでは、該当のコードタイプを処理することが出来ません。";

// The output is capped by the 48-byte buffer; DataType 7 gives "(DataType=7)" appended to the
// text.
std::string withNumber(const char* text, const char* label, int value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%s=%d)", label, value);
    return std::string(text) + buf;
}

} // namespace

std::string DataTypeName(int dataType) {
    switch (dataType) {
    case 1:
        return "法人";
    case 2:
        return "個人";
    case 3:
        return "医療法人";
    default:
        throw EDataKindError(withNumber(kDataTypeError, "DataType", dataType));
    }
}

// In combined mode DataTypeName raises first for an unknown type. An empty kind leaves the type
// name alone, so (1,1) gives "法人" and (2,3) gives "個人／クリニック".
std::string DataKindName(int dataType, int codeType, bool combined) {
    if (combined) {
        std::string typeName = DataTypeName(dataType);
        std::string kind = DataKindName(dataType, codeType, false);
        return kind.empty() ? typeName : typeName + "／" + kind;
    }
    switch (dataType) {
    case 1:
        // Corporations have one code system only; the message names the data type as the product does.
        if (codeType == 1) return {};
        throw EDataKindError(withNumber(kDataTypeError, "CodeType", codeType));
    case 2:
        switch (codeType) {
        case 1:
            return "一般";
        case 2:
            return "不動産";
        case 3:
            return "クリニック";
        case 4:
            return "農業";
        default:
            throw EDataKindError(withNumber(kCodeTypeError, "CodeType", codeType));
        }
    case 3:
        if (codeType == 1) return {};
        throw EDataKindError(withNumber(kCodeTypeError, "CodeType", codeType));
    default:
        throw EDataKindError(withNumber(kDataTypeError, "DataType", dataType));
    }
}

bool IsClinicData(int dataType, int codeType) {
    return dataType == 3 && codeType == 1;
}

bool HasAllDataRight(int allDataRight, int jobLevel) {
    return allDataRight == 1 || jobLevel == 9;
}

// With sime 20, 25 March becomes April and 25 December becomes January of the next year; with sime
// 99 no day exceeds it, so the month stays.
void AccountingMonthOf(SerialDate date, int sime, int& year, int& month) {
    int day = 0;
    platform::decodeDate(date, year, month, day);
    // With a closing day of 99 no day lies after the closing date, so only 1 to 28 moves a date on.
    if (sime >= 1 && sime <= 28 && day > sime) {
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
}

SerialDate AccountingMonthEnd(int year, int month, int sime) {
    // With sime 99, year 2024 and month 2 give 29 February, because daysInMonth supplies the last
    // day.
    if (sime >= 1 && sime <= 28) return platform::encodeDate(year, month, sime);
    return platform::encodeDate(year, month, platform::daysInMonth(year, month));
}

int MonthsFromKishu(SerialDate kishu, SerialDate date, int sime) {
    int ky = 0, km = 0, y = 0, m = 0;
    AccountingMonthOf(kishu, sime, ky, km);
    AccountingMonthOf(date, sime, y, m);
    // With KISHU on 1 April 2024, the date 31 March 2025 and sime 99, the result is 12*1 + (3-4) =
    // 11.
    return 12 * (y - ky) + (m - km);
}

// Months 1-3 map to slots 0-2, 4-6 to 4-6, 7-9 to 8-10 and 10-12 to 12-14, leaving slots 3, 7, 11
// and 15 between the quarters.
int StartSlotOf(int kaisiNo) {
    if (kaisiNo >= 1 && kaisiNo <= 3) return kaisiNo - 1;
    if (kaisiNo >= 4 && kaisiNo <= 6) return kaisiNo;
    if (kaisiNo >= 7 && kaisiNo <= 9) return kaisiNo + 1;
    if (kaisiNo >= 10 && kaisiNo <= 12) return kaisiNo + 2;
    return 0;
}

// For 0-based months: 0-2 give 1-3, 3-5 give 5-7, 6-8 give 9-11 and 9-11 give 13-15, so a
// twelve-month year (11) gives 15.
int EndSlotOf(int m) {
    if (m >= 0 && m <= 2) return m + 1;
    if (m >= 3 && m <= 5) return m + 2;
    if (m >= 6 && m <= 8) return m + 3;
    if (m >= 9 && m <= 11) return m + 4;
    return -1;
}

TMonthIndexes computeMonthIndexes(SerialDate kishu, SerialDate kimatu, SerialDate kaisi, int sime,
                                  int kaisiNo) {
    TMonthIndexes r;
    r.StartSlot = StartSlotOf(kaisiNo);
    // Both counts use the same closing day, so they are differences of accounting months, not
    // calendar months.
    r.MonthsToKimatu = MonthsFromKishu(kishu, kimatu, sime);
    r.MonthsToKaisi = MonthsFromKishu(kishu, kaisi, sime);
    r.EndSlot = EndSlotOf(r.MonthsToKimatu);
    return r;
}

SerialDate IncMonth(SerialDate date, int months) {
    int y = 0, m = 0, d = 0;
    platform::decodeDate(date, y, m, d);
    // Months counted from year 0. For 31 March 2024 moved by -1, total is 24288 + 2 - 1 = 24289,
    // which gives 2024 and month 2, and the day is cut to 29.
    int total = y * 12 + (m - 1) + months;
    // Floor division, so that months before year 0 stay in range.
    int ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
    int nm = total - ny * 12 + 1;
    int last = platform::daysInMonth(ny, nm);
    return platform::encodeDate(ny, nm, d > last ? last : d);
}

std::array<TPeriodDates, 3> computePeriods(SerialDate kishu, SerialDate kimatu, SerialDate kaisi,
                                           SerialDate zKishu, SerialDate zzKishu) {
    std::array<TPeriodDates, 3> p;
    // Aggregate order is First, Last, Start.
    p[0] = {kishu, kimatu, kaisi};
    // With KISHU on 1 April 2024 and zKishu 0, the previous year runs from 1 April 2023 to 31
    // March 2024, and two years back from 1 April 2022 to 31 March 2023.
    p[1].First = zKishu != 0 ? zKishu : IncMonth(kishu, -12);
    // Each earlier year ends the day before the following year's first day, whether or not a first
    // day was stored.
    p[1].Last = kishu - 1;
    p[1].Start = p[1].First;
    p[2].First = zzKishu != 0 ? zzKishu : IncMonth(p[1].First, -12);
    p[2].Last = p[1].First - 1;
    p[2].Start = p[2].First;
    return p;
}

const std::array<const char*, 5>& TotalNameGroups() {
    // The order fixes which TotalNames slot each group fills.
    static const std::array<const char*, 5> groups = {"5880", "5580", "5680", "5780", "5688"};
    return groups;
}

std::vector<std::string> SystemCodeNames(int dataType, int codeType) {
    const bool clinic = IsClinicData(dataType, codeType);
    std::vector<std::string> names = {"現金", "仮払消費税", "仮受消費税",
                                      clinic ? "前期繰越利益" : "繰越利益剰余金", "諸口"};
    // Type 1 gets eight names and type 2 gets eight. Clinic data (3,1) gets the base five plus
    // four; other type 3 pairs keep the base five.
    if (dataType == 1) names.insert(names.end(), {"受取手形", "割引手形", "裏書手形"});
    if (dataType == 2) names.insert(names.end(), {"事業主貸", "事業主借", "元入金"});
    if (clinic) names.insert(names.end(), {"給料", "賞与", "賞与引当金繰入額", "退職給付費用"});
    return names;
}

const TSystemCode* FindSystemCode(const TACCINF& inf, const std::string& name) {
    // A linear search that returns the first entry with that name.
    for (const TSystemCode& c : inf.SystemCodes)
        if (c.Name == name) return &c;
    return nullptr;
}

// If DataKindName raises, DATATYPENAME is already set while the later fields keep their previous
// values.
void computeDerivedValues(TACCINF& inf) {
    inf.DATATYPENAME = DataTypeName(inf.DATATYPE);
    inf.DATAKINDNAME = DataKindName(inf.DATATYPE, inf.CODETYPE, false);
    inf.ClinicData = IsClinicData(inf.DATATYPE, inf.CODETYPE);
    inf.Periods = computePeriods(inf.KISHU, inf.KIMATU, inf.KAISI, inf.zKISHU, inf.zzKISHU);
    inf.Months = computeMonthIndexes(inf.KISHU, inf.KIMATU, inf.KAISI, inf.SIME, inf.KAISINO);
}

} // namespace morvik
