#pragma once
// The columns of the six depreciation schedules and of the lump-sum totals line. Each schedule has one
// description: the columns in row order, each with its name (an enumerator of the schedule's Col), the suffix
// of its item code after the schedule's prefix, and the way its value is written. The builder fills a row
// by these names and takes the item codes from the same description, so a column's name, position, code
// and text pattern cannot part.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace morvik {

// How the value of a column is written.
enum class TGenkaFormat : std::uint8_t {
    Blank,     // always empty
    Fixed,     // the column's fixed text
    Name16,    // a name fitted to 16 bytes (FitBytes)
    NamePiece, // one of the first two pieces of a name split at 16 bytes (SplitBytes); empty when none
    EraName,   // the era name of a date ("gg")
    EraYear,   // the era year, two digits ("ee")
    Month,     // the month, two digits ("mm")
    Day,       // the day, two digits ("dd")
    Integer,   // plain decimal
    Amount,    // pattern "#": whole yen, empty for zero
    Amount0,   // pattern "0": whole yen, "0" for zero
    Rate3,     // "%1.3f"
    Rate5,     // "%1.5f"
};

template <class Col> struct TGenkaColumn {
    Col name;
    std::string_view code; // the item code is the schedule's prefix followed by this
    TGenkaFormat format;
    std::string_view fixed = {}; // the text of a Fixed column
};

// What a column of the preview ("明細の確認") holds: text left-aligned; a count or rate right-aligned; an
// amount right-aligned, with thousands separators, and totalled.
enum class TGenkaPreviewKind : std::uint8_t { Text, Number, Amount };

// Texts of a row that the file does not carry and the preview shows: the whole ledger text of a name the
// file cuts to the form's width, and what tells the lump-sum rows apart. The builder keeps them after the
// row's columns only for the preview.
enum class TGenkaExtra : std::uint8_t {
    None,
    FullKind,     // the account name, when the row holds it cut
    FullName,     // the asset name, when the row holds it cut
    Kanri,        // the management number
    BusinessYear, // the business year in which the asset was put to use
};
inline constexpr std::size_t kGenkaExtras = 4;

// A column of the preview: its heading (as the schedule's form words it) and the row columns whose texts it
// joins (a date's parts, a name's two pieces), or the extra text it shows; `full` is the extra that holds
// the whole text of a cut cell. Names of the schedule's Col, so a column that goes away or changes its
// format fails the build here rather than showing nothing.
template <class Col> struct TGenkaPreviewSpec {
    std::string_view heading;
    TGenkaPreviewKind kind;
    std::array<Col, 4> columns{};
    std::uint8_t count = 0;
    TGenkaExtra full = TGenkaExtra::None;
    TGenkaExtra shows = TGenkaExtra::None;

    constexpr TGenkaPreviewSpec() = default;
    constexpr TGenkaPreviewSpec(std::string_view h, TGenkaPreviewKind k, std::initializer_list<Col> cols,
                                TGenkaExtra fullText = TGenkaExtra::None)
        : heading(h), kind(k), full(fullText) {
        for (Col c : cols)
            columns[count++] = c;
    }
    constexpr TGenkaPreviewSpec(std::string_view h, TGenkaExtra extra)
        : heading(h), kind(TGenkaPreviewKind::Text), shows(extra) {}
};

namespace genka_detail {

using F = TGenkaFormat;
using PK = TGenkaPreviewKind;

template <class T, std::size_t... Ns>
constexpr std::array<T, (Ns + ...)> join(const std::array<T, Ns>&... runs) {
    std::array<T, (Ns + ...)> out{};
    std::size_t at = 0;
    ((std::copy(runs.begin(), runs.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += Ns), ...);
    return out;
}

// The straight-line and the declining-balance rows open alike: the asset and its acquisition, the months
// and useful life, the acquisition price, and the book values with the year's depreciation. The
// declining-balance row puts its 250 % flag between the first two runs and the difference to its adjusted
// price between the last two, so the shared columns come in three runs.
template <class Col>
inline constexpr std::array<TGenkaColumn<Col>, 8> kAssetRun = {{
    {Col::Zokusei, "ZOKUSEI", F::Fixed, "2"},
    {Col::Kind, "0100", F::Name16}, // the account name
    {Col::Blank0200, "0200", F::Blank},
    {Col::AssetName, "0300", F::Name16},
    {Col::AcquiredEra, "0410", F::EraName},
    {Col::AcquiredYear, "0420", F::EraYear},
    {Col::AcquiredMonth, "0430", F::Month},
    {Col::AcquiredDay, "0440", F::Day},
}};
template <class Col>
inline constexpr std::array<TGenkaColumn<Col>, 9> kServiceRun = {{
    {Col::InServiceEra, "0510", F::EraName}, // the acquisition date once more
    {Col::InServiceYear, "0520", F::EraYear},
    {Col::InServiceMonth, "0530", F::Month},
    {Col::DepreciationMonths, "0540", F::Integer}, // months of depreciation in the year
    {Col::ProcessedMonths, "0550", F::Integer},    // months processed in the fiscal year
    {Col::UsefulLife, "0600", F::Integer},
    {Col::AcquisitionPrice, "0700", F::Amount},
    {Col::Blank0800, "0800", F::Blank},
    {Col::NetAcquisitionPrice, "0900", F::Amount}, // the acquisition price once more
}};
template <class Col>
inline constexpr std::array<TGenkaColumn<Col>, 7> kBookRun = {{
    {Col::BookValue, "1000", F::Amount}, // book value at the year's end
    {Col::Blank1100, "1100", F::Blank},
    {Col::Blank1200, "1200", F::Blank},
    {Col::NetBookValue, "1300", F::Amount},       // the book value once more
    {Col::BookedDepreciation, "1400", F::Amount}, // the year's depreciation total
    {Col::Blank1500, "1500", F::Blank},
    {Col::BookValueBeforeDepreciation, "1600", F::Amount}, // the book value plus the year's depreciation
}};

// Assets acquired before 1 April 2007 in either row: the old rate with the ordinary and additional
// depreciation and their sum, or the five-year case alone.
template <class Col>
inline constexpr std::array<TGenkaColumn<Col>, 7> kOldMethodRun = {{
    {Col::OldRate, "2000", F::Rate3},
    {Col::OldOrdinaryDepreciation, "2100", F::Amount},
    {Col::Blank2210, "2210", F::Blank},
    {Col::OldAdditionalDepreciation, "2220", F::Amount},
    {Col::OldSumFormula, "2310", F::Fixed, "(21)+(22)"},
    {Col::OldDepreciationTotal, "2320", F::Amount0},
    {Col::FiveYearDepreciation, "2400", F::Amount0},
}};

template <class Col, std::size_t N>
constexpr std::array<TGenkaColumn<Col>, N> blanks(const std::string_view (&codes)[N], Col first) {
    std::array<TGenkaColumn<Col>, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = {static_cast<Col>(static_cast<std::size_t>(first) + i), codes[i], F::Blank};
    return out;
}

template <class Col, std::size_t N>
constexpr std::array<TGenkaColumn<Col>, N> run(const TGenkaColumn<Col> (&columns)[N]) {
    std::array<TGenkaColumn<Col>, N> out{};
    std::copy(std::begin(columns), std::end(columns), out.begin());
    return out;
}

} // namespace genka_detail

// Schedule 1, straight-line method (TEIGAKU_MEISAI_19).
struct TTeigakuColumns {
    enum class Col : std::uint8_t {
        Zokusei,
        Kind,
        Blank0200,
        AssetName,
        AcquiredEra,
        AcquiredYear,
        AcquiredMonth,
        AcquiredDay,
        InServiceEra,
        InServiceYear,
        InServiceMonth,
        DepreciationMonths,
        ProcessedMonths,
        UsefulLife,
        AcquisitionPrice,
        Blank0800,
        NetAcquisitionPrice,
        BookValue,
        Blank1100,
        Blank1200,
        NetBookValue,
        BookedDepreciation,
        Blank1500,
        BookValueBeforeDepreciation,
        // acquired before 1 April 2007
        TenPercentOfPrice,
        FivePercentOfPrice,
        OldMethodBase,
        OldRate,
        OldOrdinaryDepreciation,
        Blank2210,
        OldAdditionalDepreciation,
        OldSumFormula,
        OldDepreciationTotal,
        FiveYearDepreciation,
        // acquired from 1 April 2007
        BaseAmount,
        Rate,
        OrdinaryDepreciation,
        Blank2810,
        AdditionalDepreciation,
        DepreciationTotal,
        // all assets: the total of whichever case applies, three times
        YearLimit,
        Blank3110,
        Blank3120,
        Blank3130,
        Blank3210,
        Blank3220,
        Blank3300,
        LimitTotal,
        YearDepreciation,
        Blank3600, // up to Blank4700
    };
    static constexpr std::int32_t kNo = 1; // its place in the file
    static constexpr std::string_view kTableName = "HJK160119";
    static constexpr std::string_view kLineName = "TEIGAKU_MEISAI_19";
    static constexpr std::string_view kTitle = "定額法";
    static constexpr std::string_view kFormName = "別表十六(一)";
    static constexpr std::string_view kFormTitle =
        "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書";
    static constexpr auto kPreview = std::array<TGenkaPreviewSpec<Col>, 11>{{
        {"種類", TGenkaPreviewKind::Text, {Col::Kind}, TGenkaExtra::FullKind},
        {"細目", TGenkaPreviewKind::Text, {Col::AssetName}, TGenkaExtra::FullName},
        {"取得年月日",
         TGenkaPreviewKind::Text,
         {Col::AcquiredEra, Col::AcquiredYear, Col::AcquiredMonth, Col::AcquiredDay}},
        {"事業の用に供した年月",
         TGenkaPreviewKind::Text,
         {Col::InServiceEra, Col::InServiceYear, Col::InServiceMonth}},
        {"耐用年数", TGenkaPreviewKind::Number, {Col::UsefulLife}},
        {"取得価額", TGenkaPreviewKind::Amount, {Col::AcquisitionPrice}},
        {"期末帳簿記載金額", TGenkaPreviewKind::Amount, {Col::BookValue}},
        {"当期償却額", TGenkaPreviewKind::Amount, {Col::BookedDepreciation}},
        {"旧定額法の償却率", TGenkaPreviewKind::Number, {Col::OldRate}},
        {"定額法の償却率", TGenkaPreviewKind::Number, {Col::Rate}},
        {"普通償却限度額", TGenkaPreviewKind::Amount, {Col::YearLimit}},
    }};
    static constexpr std::string_view kPrefix = "TEIGAKU_MEISAI_19_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return join(kAssetRun<C>, kServiceRun<C>, kBookRun<C>,
                    run<C>({
                        {C::TenPercentOfPrice, "1700", F::Amount},
                        {C::FivePercentOfPrice, "1800", F::Amount},
                        {C::OldMethodBase, "1900", F::Amount}, // the price less ten per cent
                    }),
                    kOldMethodRun<C>,
                    run<C>({
                        {C::BaseAmount, "2500", F::Amount},
                        {C::Rate, "2600", F::Rate3},
                        {C::OrdinaryDepreciation, "2700", F::Amount},
                        {C::Blank2810, "2810", F::Blank},
                        {C::AdditionalDepreciation, "2820", F::Amount},
                        {C::DepreciationTotal, "2900", F::Amount0},
                        {C::YearLimit, "3000", F::Amount0},
                    }),
                    blanks({"3110", "3120", "3130", "3210", "3220", "3300"}, C::Blank3110),
                    run<C>({
                        {C::LimitTotal, "3400", F::Amount0},
                        {C::YearDepreciation, "3500", F::Amount0},
                    }),
                    blanks({"3600", "3700", "3800", "3900", "4000", "4100", "4200", "4300", "4400", "4500",
                            "4600", "4700"},
                           C::Blank3600));
    }();
};

// Schedule 2, declining-balance method (TEIRITU_MEISAI_19). Note 2510 before 2500 and 2610 before 2600.
struct TTeirituColumns {
    enum class Col : std::uint8_t {
        Zokusei,
        Kind,
        Blank0200,
        AssetName,
        AcquiredEra,
        AcquiredYear,
        AcquiredMonth,
        AcquiredDay,
        Teiritu250Flag,
        InServiceEra,
        InServiceYear,
        InServiceMonth,
        DepreciationMonths,
        ProcessedMonths,
        UsefulLife,
        AcquisitionPrice,
        Blank0800,
        NetAcquisitionPrice,
        PriceLessAdjustedPrice,
        BookValue,
        Blank1100,
        Blank1200,
        NetBookValue,
        BookedDepreciation,
        Blank1500,
        BookValueBeforeDepreciation,
        Blank1700,
        BaseAmount,
        // acquired before 1 April 2007
        FivePercentOfPrice,
        OldRate,
        OldOrdinaryDepreciation,
        Blank2210,
        OldAdditionalDepreciation,
        OldSumFormula,
        OldDepreciationTotal,
        FiveYearDepreciation,
        // acquired from 1 April 2007
        Blank2510,
        Rate,
        Blank2610,
        DepreciationBeforeAdjustment,
        GuaranteeRate,
        GuaranteeAmount,
        RevisedPrice,
        RevisedRate,
        RevisedDepreciation,
        Blank3210,
        AdditionalDepreciation,
        DepreciationTotal,
        // all assets: the total of whichever case applies, three times
        YearLimit,
        Blank3510,
        Blank3520,
        Blank3530,
        Blank3610,
        Blank3620,
        Blank3700,
        LimitTotal,
        YearDepreciation,
        Blank4000, // up to Blank5100
    };
    static constexpr std::int32_t kNo = 2; // its place in the file
    static constexpr std::string_view kTableName = "HJK160219";
    static constexpr std::string_view kLineName = "TEIRITU_MEISAI_19";
    static constexpr std::string_view kTitle = "定率法";
    static constexpr std::string_view kFormName = "別表十六(二)";
    static constexpr std::string_view kFormTitle =
        "旧定率法又は定率法による減価償却資産の償却額の計算に関する明細書";
    static constexpr auto kPreview = std::array<TGenkaPreviewSpec<Col>, 12>{{
        {"種類", TGenkaPreviewKind::Text, {Col::Kind}, TGenkaExtra::FullKind},
        {"細目", TGenkaPreviewKind::Text, {Col::AssetName}, TGenkaExtra::FullName},
        {"取得年月日",
         TGenkaPreviewKind::Text,
         {Col::AcquiredEra, Col::AcquiredYear, Col::AcquiredMonth, Col::AcquiredDay}},
        {"事業の用に供した年月",
         TGenkaPreviewKind::Text,
         {Col::InServiceEra, Col::InServiceYear, Col::InServiceMonth}},
        {"耐用年数", TGenkaPreviewKind::Number, {Col::UsefulLife}},
        {"取得価額", TGenkaPreviewKind::Amount, {Col::AcquisitionPrice}},
        {"期末帳簿記載金額", TGenkaPreviewKind::Amount, {Col::BookValue}},
        {"当期償却額", TGenkaPreviewKind::Amount, {Col::BookedDepreciation}},
        {"旧定率法の償却率", TGenkaPreviewKind::Number, {Col::OldRate}},
        {"定率法の償却率", TGenkaPreviewKind::Number, {Col::Rate}},
        {"保証率", TGenkaPreviewKind::Number, {Col::GuaranteeRate}},
        {"普通償却限度額", TGenkaPreviewKind::Amount, {Col::YearLimit}},
    }};
    static constexpr std::string_view kPrefix = "TEIRITU_MEISAI_19_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return join(kAssetRun<C>,
                    run<C>({
                        {C::Teiritu250Flag, "0450", F::Integer}, // "0" when the data has no such column
                    }),
                    kServiceRun<C>,
                    run<C>({
                        // the acquisition price less the adjusted price (200 % transition rule)
                        {C::PriceLessAdjustedPrice, "0910", F::Amount},
                    }),
                    kBookRun<C>,
                    run<C>({
                        {C::Blank1700, "1700", F::Blank},
                        {C::BaseAmount, "1800", F::Amount},
                        {C::FivePercentOfPrice, "1900", F::Amount},
                    }),
                    kOldMethodRun<C>,
                    run<C>({
                        {C::Blank2510, "2510", F::Blank},
                        {C::Rate, "2500", F::Rate3},
                        {C::Blank2610, "2610", F::Blank},
                        {C::DepreciationBeforeAdjustment, "2600", F::Amount},
                        {C::GuaranteeRate, "2700", F::Rate5},
                        {C::GuaranteeAmount, "2800", F::Amount},
                        {C::RevisedPrice, "2900", F::Amount},
                        {C::RevisedRate, "3000", F::Rate3},
                        {C::RevisedDepreciation, "3100", F::Amount},
                        {C::Blank3210, "3210", F::Blank},
                        {C::AdditionalDepreciation, "3220", F::Amount},
                        {C::DepreciationTotal, "3300", F::Amount0},
                        {C::YearLimit, "3400", F::Amount0},
                    }),
                    blanks({"3510", "3520", "3530", "3610", "3620", "3700"}, C::Blank3510),
                    run<C>({
                        {C::LimitTotal, "3800", F::Amount0},
                        {C::YearDepreciation, "3900", F::Amount0},
                    }),
                    blanks({"4000", "4100", "4200", "4300", "4400", "4500", "4600", "4700", "4800", "4900",
                            "5000", "5100"},
                           C::Blank4000));
    }();
};

// Schedule 3, lease assets (LEASE_MEISAI).
struct TLeaseColumns {
    enum class Col : std::uint8_t {
        Zokusei,
        Kind,
        Blank0200,
        AssetName,
        AcquiredEra,
        AcquiredYear,
        AcquiredMonth,
        AcquiredDay,
        InServiceEra,
        InServiceYear,
        InServiceMonth,
        Blank0600, // up to Blank1600
        AcquisitionPrice = Blank0600 + 18,
        GuaranteedResidualValue,
        PriceLessResidualValue,
        Blank2000, // up to Blank2410
        LeasePeriod = Blank2000 + 5,
        DepreciationMonths,
        OrdinaryDepreciation,
        Blank2710, // up to Blank4300
    };
    static constexpr std::int32_t kNo = 3; // its place in the file
    static constexpr std::string_view kTableName = "HJK160419";
    static constexpr std::string_view kLineName = "LEASE_MEISAI";
    static constexpr std::string_view kTitle = "リース期間定額法";
    static constexpr std::string_view kFormName = "別表十六(四)";
    static constexpr std::string_view kFormTitle =
        "旧国外リース期間定額法若しくは旧リース期間定額法又はリース期間定額法による償却額の計算に関する明細書";
    static constexpr auto kPreview = std::array<TGenkaPreviewSpec<Col>, 10>{{
        {"種類", TGenkaPreviewKind::Text, {Col::Kind}, TGenkaExtra::FullKind},
        {"細目", TGenkaPreviewKind::Text, {Col::AssetName}, TGenkaExtra::FullName},
        {"取得年月日",
         TGenkaPreviewKind::Text,
         {Col::AcquiredEra, Col::AcquiredYear, Col::AcquiredMonth, Col::AcquiredDay}},
        {"事業の用に供した年月",
         TGenkaPreviewKind::Text,
         {Col::InServiceEra, Col::InServiceYear, Col::InServiceMonth}},
        {"取得価額", TGenkaPreviewKind::Amount, {Col::AcquisitionPrice}},
        {"残価保証額", TGenkaPreviewKind::Amount, {Col::GuaranteedResidualValue}},
        {"差引取得価額", TGenkaPreviewKind::Amount, {Col::PriceLessResidualValue}},
        {"リース期間", TGenkaPreviewKind::Number, {Col::LeasePeriod}},
        {"償却月数", TGenkaPreviewKind::Number, {Col::DepreciationMonths}},
        {"償却限度額", TGenkaPreviewKind::Amount, {Col::OrdinaryDepreciation}},
    }};
    static constexpr std::string_view kPrefix = "LEASE_MEISAI_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return join(run<C>({
                        {C::Zokusei, "ZOKUSEI", F::Fixed, "1"},
                        {C::Kind, "0100", F::Name16},
                        {C::Blank0200, "0200", F::Blank},
                        {C::AssetName, "0300", F::Name16},
                        {C::AcquiredEra, "0410", F::EraName},
                        {C::AcquiredYear, "0420", F::EraYear},
                        {C::AcquiredMonth, "0430", F::Month},
                        {C::AcquiredDay, "0440", F::Day},
                        {C::InServiceEra, "0510", F::EraName}, // the acquisition date once more
                        {C::InServiceYear, "0520", F::EraYear},
                        {C::InServiceMonth, "0530", F::Month},
                    }),
                    blanks({"0600", "0700", "0800", "0900", "1000", "1110", "1120", "1130", "1140", "1150",
                            "1160", "1170", "1180", "1200", "1300", "1400", "1500", "1600"},
                           C::Blank0600),
                    run<C>({
                        {C::AcquisitionPrice, "1700", F::Amount},
                        {C::GuaranteedResidualValue, "1800", F::Amount},
                        {C::PriceLessResidualValue, "1900", F::Amount},
                    }),
                    blanks({"2000", "2100", "2200", "2300", "2410"}, C::Blank2000),
                    run<C>({
                        {C::LeasePeriod, "2420", F::Integer}, // the useful life as stored, in years
                        {C::DepreciationMonths, "2500", F::Integer},
                        {C::OrdinaryDepreciation, "2600", F::Amount},
                    }),
                    blanks({"2710", "2720", "2730", "2810", "2820", "2900", "3000", "3100", "3200", "3300",
                            "3400", "3500", "3600", "3700", "3800", "3900", "4000", "4100", "4200", "4300"},
                           C::Blank2710));
    }();
};

// Schedule 4, equal-instalment amortisation (KINTOUSHOUKYAKU_MEISAI).
struct TKintouColumns {
    enum class Col : std::uint8_t {
        Zokusei,
        Kind,
        Blank0120,
        AssetName,
        AcquiredEra,
        AcquiredYear,
        AcquiredMonth,
        BaseAmount,
        PeriodMonths,
        DepreciationMonths,
        DepreciationLimit,
        YearDepreciation,
        Blank0800, // up to Blank1200
    };
    static constexpr std::int32_t kNo = 4; // its place in the file
    static constexpr std::string_view kTableName = "HJK160619";
    static constexpr std::string_view kLineName = "KINTOUSHOUKYAKU_MEISAI";
    static constexpr std::string_view kTitle = "均等償却";
    static constexpr std::string_view kFormName = "別表十六(六)";
    static constexpr std::string_view kFormTitle = "繰延資産の償却額の計算に関する明細書";
    static constexpr auto kPreview = std::array<TGenkaPreviewSpec<Col>, 8>{{
        {"種類", TGenkaPreviewKind::Text, {Col::Kind}, TGenkaExtra::FullKind},
        {"細目", TGenkaPreviewKind::Text, {Col::AssetName}, TGenkaExtra::FullName},
        {"支出した年月", TGenkaPreviewKind::Text, {Col::AcquiredEra, Col::AcquiredYear, Col::AcquiredMonth}},
        {"支出した金額", TGenkaPreviewKind::Amount, {Col::BaseAmount}},
        {"償却期間の月数", TGenkaPreviewKind::Number, {Col::PeriodMonths}},
        {"当期の償却月数", TGenkaPreviewKind::Number, {Col::DepreciationMonths}},
        {"償却限度額", TGenkaPreviewKind::Amount, {Col::DepreciationLimit}},
        {"当期償却額", TGenkaPreviewKind::Amount, {Col::YearDepreciation}},
    }};
    static constexpr std::string_view kPrefix = "KINTOUSHOUKYAKU_MEISAI_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return join(run<C>({
                        {C::Zokusei, "ZOKUSEI", F::Fixed, "1"},
                        {C::Kind, "0110", F::Name16},
                        {C::Blank0120, "0120", F::Blank},
                        {C::AssetName, "0130", F::Name16},
                        {C::AcquiredEra, "0210", F::EraName},
                        {C::AcquiredYear, "0220", F::EraYear},
                        {C::AcquiredMonth, "0230", F::Month},
                        {C::BaseAmount, "0300", F::Amount},
                        {C::PeriodMonths, "0400", F::Integer}, // the useful life in months
                        {C::DepreciationMonths, "0500", F::Integer},
                        {C::DepreciationLimit, "0600", F::Amount}, // the year's depreciation total
                        {C::YearDepreciation, "0700", F::Amount},  // the same
                    }),
                    blanks({"0800", "0900", "1000", "1100", "1200"}, C::Blank0800));
    }();
};

// Schedule 5, small-amount depreciable assets (SHOUGAKU_MEISAI); no ZOKUSEI item.
struct TShougakuColumns {
    enum class Col : std::uint8_t {
        Kind,
        KindSecondPiece,
        Blank0130,
        Blank0210,
        Blank0220,
        Blank0230,
        AssetName,
        AssetNameSecondPiece,
        Blank0330,
        AcquiredEra,
        AcquiredYear,
        AcquiredMonth,
        AcquisitionPrice,
        Blank0600,
        NetAcquisitionPrice,
    };
    static constexpr std::int32_t kNo = 5; // its place in the file
    static constexpr std::string_view kTableName = "HJK160719";
    static constexpr std::string_view kLineName = "SHOUGAKU_MEISAI";
    static constexpr std::string_view kTitle = "少額減価償却資産";
    static constexpr std::string_view kFormName = "別表十六(七)";
    static constexpr std::string_view kFormTitle = "少額減価償却資産の取得価額の損金算入の特例に関する明細書";
    static constexpr auto kPreview = std::array<TGenkaPreviewSpec<Col>, 5>{{
        {"種類", TGenkaPreviewKind::Text, {Col::Kind, Col::KindSecondPiece}, TGenkaExtra::FullKind},
        {"細目", TGenkaPreviewKind::Text, {Col::AssetName, Col::AssetNameSecondPiece}, TGenkaExtra::FullName},
        {"取得年月", TGenkaPreviewKind::Text, {Col::AcquiredEra, Col::AcquiredYear, Col::AcquiredMonth}},
        {"取得価額", TGenkaPreviewKind::Amount, {Col::AcquisitionPrice}},
        {"取得価額の合計額", TGenkaPreviewKind::Amount, {Col::NetAcquisitionPrice}},
    }};
    static constexpr std::string_view kPrefix = "SHOUGAKU_MEISAI_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return run<C>({
            {C::Kind, "0110", F::NamePiece}, // the account name's first piece
            {C::KindSecondPiece, "0120", F::NamePiece},
            {C::Blank0130, "0130", F::Blank},
            {C::Blank0210, "0210", F::Blank},
            {C::Blank0220, "0220", F::Blank},
            {C::Blank0230, "0230", F::Blank},
            {C::AssetName, "0310", F::NamePiece},
            {C::AssetNameSecondPiece, "0320", F::NamePiece},
            {C::Blank0330, "0330", F::Blank},
            {C::AcquiredEra, "0410", F::EraName},
            {C::AcquiredYear, "0420", F::EraYear},
            {C::AcquiredMonth, "0430", F::Month},
            {C::AcquisitionPrice, "0500", F::Amount},
            {C::Blank0600, "0600", F::Blank},
            {C::NetAcquisitionPrice, "0700", F::Amount}, // the acquisition price once more
        });
    }();
};

// Schedule 6, lump-sum depreciable assets (IKKATU_MEISAI); no ZOKUSEI item.
struct TIkkatuColumns {
    enum class Col : std::uint8_t {
        Blank0110, // up to Blank0160
        BaseAmount = Blank0110 + 6,
        DepreciationMonths,
        DepreciationLimit,
        YearDepreciation,
        Blank0600, // up to Blank1000
    };
    static constexpr std::int32_t kNo = 6; // its place in the file
    static constexpr std::string_view kTableName = "HJK160819";
    static constexpr std::string_view kLineName = "IKKATU_MEISAI";
    static constexpr std::string_view kTitle = "一括償却資産";
    static constexpr std::string_view kFormName = "別表十六(八)";
    static constexpr std::string_view kFormTitle = "一括償却資産の損金算入に関する明細書";
    // The rows carry amounts only: the business year, the management number and the name tell them apart.
    static constexpr auto kPreview = std::array<TGenkaPreviewSpec<Col>, 7>{{
        {"事業の用に供した事業年度", TGenkaExtra::BusinessYear},
        {"管理番号", TGenkaExtra::Kanri},
        {"細目", TGenkaExtra::FullName},
        {"損金算入対象額", TGenkaPreviewKind::Amount, {Col::BaseAmount}},
        {"当期の月数", TGenkaPreviewKind::Number, {Col::DepreciationMonths}},
        {"損金算入限度額", TGenkaPreviewKind::Amount, {Col::DepreciationLimit}},
        {"損金経理額", TGenkaPreviewKind::Amount, {Col::YearDepreciation}},
    }};
    static constexpr std::string_view kPrefix = "IKKATU_MEISAI_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return join(blanks({"0110", "0120", "0130", "0140", "0150", "0160"}, C::Blank0110),
                    run<C>({
                        {C::BaseAmount, "0200", F::Amount},
                        {C::DepreciationMonths, "0300", F::Integer},
                        {C::DepreciationLimit, "0400", F::Amount}, // the year's depreciation total
                        {C::YearDepreciation, "0500", F::Amount},  // the same
                    }),
                    blanks({"0600", "0700", "0800", "0900", "1000"}, C::Blank0600));
    }();
};

// The totals line of schedule 6 (IKKATU_TOUKI).
struct TIkkatuToukiColumns {
    enum class Col : std::uint8_t {
        BaseTotal,
        Months,
        DepreciationLimit,
        YearDepreciation,
        Blank0600, // up to Blank1000
    };
    static constexpr std::string_view kLineName = "IKKATU_TOUKI";
    static constexpr std::string_view kPrefix = "IKKATU_TOUKI_";
    static constexpr auto kColumns = [] {
        using namespace genka_detail;
        using C = Col;
        return join(run<C>({
                        {C::BaseTotal, "0200", F::Amount},         // the base amounts of all rows
                        {C::Months, "0300", F::Fixed, "12"},       // whatever the months of the year
                        {C::DepreciationLimit, "0400", F::Amount}, // a third of the total, rounded
                        {C::YearDepreciation, "0500", F::Amount},  // the same
                    }),
                    blanks({"0600", "0700", "0800", "0900", "1000"}, C::Blank0600));
    }();
};

// Every column of a description stands at the position its name gives, so a name addresses its column.
template <class S> consteval bool GenkaColumnsInOrder() {
    for (std::size_t i = 0; i < S::kColumns.size(); ++i)
        if (static_cast<std::size_t>(S::kColumns[i].name) != i) return false;
    return true;
}
static_assert(GenkaColumnsInOrder<TTeigakuColumns>() && TTeigakuColumns::kColumns.size() == 61);
static_assert(GenkaColumnsInOrder<TTeirituColumns>() && TTeirituColumns::kColumns.size() == 69);
static_assert(GenkaColumnsInOrder<TLeaseColumns>() && TLeaseColumns::kColumns.size() == 60);
static_assert(GenkaColumnsInOrder<TKintouColumns>() && TKintouColumns::kColumns.size() == 17);
static_assert(GenkaColumnsInOrder<TShougakuColumns>() && TShougakuColumns::kColumns.size() == 15);
static_assert(GenkaColumnsInOrder<TIkkatuColumns>() && TIkkatuColumns::kColumns.size() == 15);
static_assert(GenkaColumnsInOrder<TIkkatuToukiColumns>() && TIkkatuToukiColumns::kColumns.size() == 9);

// The item codes of a line are its element's name and an underscore before each column's code.
template <class S> consteval bool GenkaPrefixIsLineName() {
    return S::kPrefix.size() == S::kLineName.size() + 1 &&
           S::kPrefix.substr(0, S::kLineName.size()) == S::kLineName && S::kPrefix.back() == '_';
}
static_assert(GenkaPrefixIsLineName<TTeigakuColumns>() && GenkaPrefixIsLineName<TTeirituColumns>() &&
              GenkaPrefixIsLineName<TLeaseColumns>() && GenkaPrefixIsLineName<TKintouColumns>() &&
              GenkaPrefixIsLineName<TShougakuColumns>() && GenkaPrefixIsLineName<TIkkatuColumns>() &&
              GenkaPrefixIsLineName<TIkkatuToukiColumns>());

} // namespace morvik
