// The schedules' company values come from the opened company's information record.

#include "database/module/AppState.h"
#include "depreciation/GenkaCompany.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace morvik {
namespace {

using platform::encodeDate;

// A company query without rows that notes whether it was run.
class EmptyQuery final : public AccQuery {
public:
    // opened is set only by open(). The query has no rows at all, because eof() is always true.
    bool opened = false;
    void clearSql() override {}
    void addSql(std::string_view) override {}
    void setDateParam(std::string_view, platform::SerialDate) override {}
    void open() override { opened = true; }
    bool isOpen() const override { return opened; }
    bool eof() const override { return true; }
    void next() override {}
    void close() override {}
    int fieldIndex(std::string_view) const override { return -1; }
    bool isNull(int) const override { return true; }
    std::string asText(int) const override { return {}; }
    std::int64_t asInteger(int) const override { return 0; }
    platform::SerialDate asDate(int) const override { return 0; }
    Currency asCurrency(int) const override { return 0; }
    double asFloat(int) const override { return 0; }
    bool transactionActive() const override { return true; }
    void startTransaction() override {}
    void commit() override {}
};

TEST(GenkaCompanyOfOpenedData, ValuesAndMonthCountsAreThoseOfTheInformationRecord) {
    struct Case {
        const char* name;
        platform::SerialDate kishu, kimatu, kaisi;
        int sime, kaisiNo;
        int processed;
    };
    // Processed months count from KAISI to KIMATU: a start in April of a January-to-December year
    // gives 9, and a six-month year gives 6.
    const Case cases[] = {
        {"twelve months", encodeDate(2025, 4, 1), encodeDate(2026, 3, 31), encodeDate(2025, 4, 1), 99, 4, 12},
        {"six months", encodeDate(2025, 4, 1), encodeDate(2025, 9, 30), encodeDate(2025, 4, 1), 99, 4, 6},
        {"processed from the fourth month", encodeDate(2025, 1, 1), encodeDate(2025, 12, 31),
         encodeDate(2025, 4, 1), 99, 4, 9},
        // Closing day 20: 21 April starts the accounting month May, 20 April next year ends April.
        {"closing day 20", encodeDate(2024, 4, 21), encodeDate(2025, 4, 20), encodeDate(2024, 4, 21), 20, 5,
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TACCINF& inf = AccInf();
        // AccInf is process-wide, so each case starts from an empty record.
        inf = TACCINF{};
        inf.DATATYPE = 1;
        inf.CODETYPE = 1;
        inf.KISHU = c.kishu;
        inf.KIMATU = c.kimatu;
        inf.KAISI = c.kaisi;
        inf.SIME = c.sime;
        inf.KAISINO = c.kaisiNo;
        inf.SDAI_HASUU1 = 2;
        // Fills in the Months values from the fields just set. LoadGenkaCompanyValues reads them,
        // so this call must come first.
        computeDerivedValues(inf);
        EmptyQuery q;
        const TGenkaCompanyValues v = LoadGenkaCompanyValues(q);
        // With an information record present, the values come from AccInf and the query is never
        // run.
        EXPECT_FALSE(q.opened);
        EXPECT_EQ(v.KISHU, c.kishu);
        EXPECT_EQ(v.KIMATU, c.kimatu);
        EXPECT_EQ(v.SIME, c.sime);
        EXPECT_EQ(v.SDAI_HASUU1, 2);
        EXPECT_EQ(v.MonthsToKimatu, inf.Months.MonthsToKimatu);
        EXPECT_EQ(v.ProcessedMonths(), c.processed);
    }
    // Reset so that later tests see no opened company.
    AccInf() = TACCINF{};
}

TEST(GenkaCompanyOfOpenedData, WithoutAnOpenedCompanyTheQueryIsRead) {
    AccInf() = TACCINF{};
    EmptyQuery q;
    // Without an opened company the query is read. Because it has no rows, the call throws.
    EXPECT_THROW(LoadGenkaCompanyValues(q), std::runtime_error);
    EXPECT_TRUE(q.opened);
}

} // namespace
} // namespace morvik
