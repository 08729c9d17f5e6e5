#pragma once
// The company information record TACCINF: the basic settings of the open company (ACCDEF1 and ACCREG),
// filled when a data set is opened and read by the wizard and the schedules. The values derived from the
// raw columns (month indexes, previous years' dates, names of the data type and kind) are pure functions
// here, so that the database reading only has to store the columns and call computeDerivedValues().

#include "platform/DateUtil.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvik {

using platform::SerialDate;

// Raised for a DATATYPE or CODETYPE this program cannot handle; the message is the text shown to the user.
class EDataKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One fixed account: the account name looked up in ACCDEF2 and the codes found for it.
struct TSystemCode {
    std::string Name;     // account name, e.g. "現金"
    std::string KCODE;    // account code (empty when not found)
    std::string USERCODE; // the user's code of that account
};

// First day, last day and the day processing started of one fiscal year.
struct TPeriodDates {
    SerialDate First = 0;
    SerialDate Last = 0;
    SerialDate Start = 0;
};

// The month indexes of a fiscal year (see computeMonthIndexes).
struct TMonthIndexes {
    int StartSlot = 0;      // 0-based slot of KAISINO in a year of sixteen periods
    int EndSlot = -1;       // 0-based slot of KIMATU's month, -1 outside the year
    int MonthsToKaisi = 0;  // months from KISHU's accounting month to KAISI's
    int MonthsToKimatu = 0; // months from KISHU's accounting month to KIMATU's
};

// Settings of ACCREG that the company information keeps.
struct TAccRegSettings {
    int KakoMeisaiTorikomi = 0;               // "過去明細取り込み"
    int GassanDataKbn = 0;                    // "合算データ区分"
    int GassanDataCount = 0;                  // "合算データ数"
    int IkkatuZeinuki = 0;                    // "一括税抜処理", cleared after reading
    int IkkatuZeinukiOption = 0;              // the option kept with it, cleared too
    int KamokuCodeKeta = 0;                   // "科目コード桁数"
    int HojoCodeKeta = 0;                     // "補助コード桁数"
    int BumonCodeKeta = 0;                    // "部門コード桁数"
    int PrintKikanKbn = 0;                    // "印刷用期間使用区分"
    SerialDate PrintKishu = 0;                // "印刷用期間（期首）"
    SerialDate PrintKimatu = 0;               // "印刷用期間（期末）"
    int KobetuGenkaKbn = 0;                   // "個別原価使用区分"
    std::string KobetuGenkaName = "個別原価"; // "個別原価別名"
    int KobetuGenkaKeta = 0;                  // "個別原価コード桁数"
    int MyNumberUse = 0;                      // "＃USE"
    std::string MyNumberKey;                  // "＃KEY"
    std::string MyNumberValue;                // "＃VALUE"
    int CloudKbn = 0;                         // "通信設定" / "クラウド区分"
};

// The company information record. Fields in the order they are filled from ACCDEF1.
struct TACCINF {
    int GROUPID = 0;
    std::string ENTTEXT, SERIAL;
    int TANTOU = 0, GYOUSHU = 0, DATATYPE = 0;
    std::string DATATYPENAME; // DataTypeName(DATATYPE)
    int CODETYPE = 0;
    std::string DATAKINDNAME; // DataKindName(DATATYPE, CODETYPE, false)
    std::string SCODE1, SCODE2, SKANA, SHOUGOU, POST, ADD1, ADD2, TEL, AO_ADD1, AO_ADD2, AO_KANA, AO_SIMEI,
        AO_GYOUSHU, AO_YAGO, AO_KANYU, AO_TEL, AO_SHOKUGYO1, AO_SHOKUGYO2, MAIL;

    SerialDate zzKISHU = 0, zKISHU = 0; // first days two years back and of the previous year; 0 = not set
    int NENDO = 0;
    SerialDate KISHU = 0, KIMATU = 0, KAISI = 0;
    int SIME = 0;    // closing day of the accounting month: 1 to 28, or 99 for the month end
    int KAISINO = 0; // number of the month in which processing started, 1 to 12

    int GENGOU_FLG = 0, GENGOU_HOSEI = 0;
    std::string GENGOU_NAME, YAKUMEI1, YAKUMEI2, YAKUMEI3;

    std::array<int, 5> OLD_TAX_RATE{};    // OLD_TAX_RATE1..5, rounded to integers
    std::array<int, 5> NEW_TAX_RATE{};    // NEW_TAX_RATE1..5, rounded to integers
    std::array<SerialDate, 5> CHG_DAYS{}; // CHG_DAYS1..5
    SerialDate KANSA_FIXDATE = 0, KANSA_DATE = 0;

    int CALCU = 0, TAXU_HASUU = 0, TAXH_HASUU = 0, TAXDEFUH = 0, TAXKANNI = 0, TAXJIGYOU = 0, GENKAPRINT = 0,
        KANSA_LOCK = 0, TEGATADICSW = 0;
    int KESSAN_KIKAN = 0, CASHFLOW_KIKAN1 = 0, CASHFLOW_KIKAN2 = 0; // optional columns
    int CASHFLOWSW = 0, SDAI_HASUU1 = 0, SDAI_HASUU2 = 0;
    int SDAI_HASUU3 = 0; // optional column, 0 when missing
    int CONVERT = 0, SHOUHYOU = 0, SITEN = 0, BUMON = 0, DATALOCK = 0;
    std::string FUMEI_KCODE;
    int GENKA_USE = 0;
    std::array<std::string, 6> GENKA_HWORD; // GENKA_HWORD1..6; the sixth is an optional column
    std::string PASWORD;
    std::string WEB_HOLDER; // optional column, empty when missing
    // Carry-over kinds: the first is always TAXDEFUH, the others KURIKOSI1 and KURIKOSI2 when those columns
    // exist, else TAXDEFUH.
    std::array<int, 3> KURIKOSI{};

    // Derived values.
    std::array<std::string, 5> TotalNames; // PLUSNAME of ACCTOTALNAME for TotalNameGroups()
    std::vector<TSystemCode> SystemCodes;  // for SystemCodeNames(DATATYPE, CODETYPE)
    std::string FUMEI_USERCODE;            // user code of FUMEI_KCODE
    std::array<std::string, 2> WebHolder;  // online-service credentials (slot 0 ACCDEF1, slot 1 TUSIN_ID)
    std::array<std::string, 2> WebPassword;
    bool ClinicData = false;             // IsClinicData(DATATYPE, CODETYPE)
    std::array<TPeriodDates, 3> Periods; // 0 current year, 1 previous year, 2 two years back
    TMonthIndexes Months;
    TAccRegSettings AccReg;
    int BumonCount = 0;                             // departments in BUMONMST (when BUMON is not 0)
    int VerMajor = 0, VerMinor1 = 0, VerMinor2 = 0; // highest row of ACCVERSION
};

// "法人", "個人" or "医療法人"; raises EDataKindError for any other type.
std::string DataTypeName(int dataType);
// The kind within the data type; `combined` prefixes the type name ("個人／クリニック"). Raises
// EDataKindError for a pair this program cannot handle.
std::string DataKindName(int dataType, int codeType, bool combined);
// Medical-corporation data (DATATYPE 3, CODETYPE 1).
bool IsClinicData(int dataType, int codeType);
// The operator may open every data set: AllDataRight (SYSTEMINI row 20) is 1 or the job level is 9.
bool HasAllDataRight(int allDataRight, int jobLevel);

// The accounting month a date belongs to under the closing day `sime`: with a closing day of 1 to 28 a day
// after it belongs to the next month; with 99 (month end) and any other value a date is its own month.
void AccountingMonthOf(SerialDate date, int sime, int& year, int& month);
// The closing date of an accounting month: day `sime` for 1 to 28, else the month's last day.
SerialDate AccountingMonthEnd(int year, int month, int sime);
// Months from KISHU's accounting month to `date`'s.
int MonthsFromKishu(SerialDate kishu, SerialDate date, int sime);
// 0-based slot of the first processing month in a year of sixteen periods (a quarter-end adjustment period
// follows every third month); 0 outside 1 to 12.
int StartSlotOf(int kaisiNo);
// Slot of the month `monthsToKimatu` months after the first; -1 outside 0 to 11.
int EndSlotOf(int monthsToKimatu);
TMonthIndexes computeMonthIndexes(SerialDate kishu, SerialDate kimatu, SerialDate kaisi, int sime,
                                  int kaisiNo);

// The date moved by `months` calendar months, the day kept or cut to the last day of the target month.
SerialDate IncMonth(SerialDate date, int months);
// Current, previous and two-years-back fiscal years from KISHU, KIMATU, KAISI and the stored first days of
// the earlier years (0 = one year before the following one).
std::array<TPeriodDates, 3> computePeriods(SerialDate kishu, SerialDate kimatu, SerialDate kaisi,
                                           SerialDate zKishu, SerialDate zzKishu);

// ACCTOTALNAME groups whose PLUSNAME fill TotalNames, in that order.
const std::array<const char*, 5>& TotalNameGroups();
// Account names whose codes are looked up for a data type and code type, in lookup order. The retained
// earnings entry is "前期繰越利益" for medical-corporation data, "繰越利益剰余金" otherwise.
std::vector<std::string> SystemCodeNames(int dataType, int codeType);

// The looked-up codes of an account name, or nullptr when the name was not looked up for this data.
const TSystemCode* FindSystemCode(const TACCINF& inf, const std::string& name);

// Fills the values that follow from the columns alone: type and kind names (raising EDataKindError), the
// clinic flag, the period dates and the month indexes.
void computeDerivedValues(TACCINF& inf);

} // namespace morvik
