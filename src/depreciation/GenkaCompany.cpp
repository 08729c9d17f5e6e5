/*
 * Collects the company values the depreciation schedules need, from the loaded company information
 * record or, when none is loaded, from the ACCDEF1 row read through the caller's query. Both paths
 * fill the same struct, but only the query path derives the two month counts itself.
 */
#include "depreciation/GenkaCompany.h"

#include "database/module/AppState.h"

#include <stdexcept>

namespace morvik {

TGenkaCompanyValues MakeGenkaCompanyValues(platform::SerialDate kishu, platform::SerialDate kimatu,
                                           platform::SerialDate kaisi, std::int32_t sime,
                                           std::int32_t sdaiHasuu1) {
    TGenkaCompanyValues v;
    v.KISHU = kishu;
    v.KIMATU = kimatu;
    v.KAISI = kaisi;
    v.SIME = sime;
    v.SDAI_HASUU1 = sdaiHasuu1;
    // Both counts are measured from KISHU under the closing day SIME, which is what lets
    // ProcessedMonths subtract one from the other.
    v.MonthsToKaisi = MonthsFromKishu(kishu, kaisi, sime);
    v.MonthsToKimatu = MonthsFromKishu(kishu, kimatu, sime);
    return v;
}

TGenkaCompanyValues GenkaCompanyValuesOf(const TACCINF& inf) {
    TGenkaCompanyValues v;
    v.KISHU = inf.KISHU;
    v.KIMATU = inf.KIMATU;
    v.KAISI = inf.KAISI;
    v.SIME = inf.SIME;
    v.SDAI_HASUU1 = inf.SDAI_HASUU1;
    v.MonthsToKaisi = inf.Months.MonthsToKaisi;
    v.MonthsToKimatu = inf.Months.MonthsToKimatu;
    return v;
}

TGenkaCompanyValues LoadGenkaCompanyValues(AccQuery& query) {
    const TACCINF& inf = AccInf();
    // A zero first day means no company is loaded into the record, so the query path below is
    // taken.
    if (inf.KISHU != 0) return GenkaCompanyValuesOf(inf);
    query.close();
    query.setSql({"SELECT KISHU,KIMATU,KAISI,SIME,SDAI_HASUU1 FROM ACCDEF1"});
    query.open();
    // Closes the query on every exit, the throw below included; a failure to close is swallowed so
    // that it cannot escape the destructor or replace the error already raised.
    struct Closer {
        AccQuery& q;
        ~Closer() {
            try {
                q.close();
            } catch (...) {
            }
        }
    } closer{query};
    if (query.eof()) throw std::runtime_error("基本設定(ACCDEF1)のレコードが見つかりませんでした。");
    const int kishu = query.requireField("KISHU");
    const int kimatu = query.requireField("KIMATU");
    const int kaisi = query.requireField("KAISI");
    const int sime = query.requireField("SIME");
    const int hasuu = query.requireField("SDAI_HASUU1");
    // The fields are read while building the return value, before Closer closes the query.
    return MakeGenkaCompanyValues(query.asDate(kishu), query.asDate(kimatu), query.asDate(kaisi),
                                  static_cast<std::int32_t>(query.asInteger(sime)),
                                  static_cast<std::int32_t>(query.asInteger(hasuu)));
}

} // namespace morvik
