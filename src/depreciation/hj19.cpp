#include "depreciation/hj19.h"

#include "database/errors/ErrorLog.h"
#include "database/fb/DbError.h"
#include "depreciation/GenkaRates.h"
#include "depreciation/GenkaRules.h"
#include "export/XMLSaveDoc.h"
#include "settings/Dialogs.h"

#include <bit>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace morvik {
namespace {

using F = TGenkaFormat;

// The item codes of a schedule, made once from its description.
template <class S> std::span<const std::string> codesOf() {
    static const auto codes = [] {
        std::array<std::string, S::kColumns.size()> c;
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = std::string(S::kPrefix).append(S::kColumns[i].code);
        return c;
    }();
    return codes;
}

// The preview's columns of a schedule: the row positions of the columns each one joins.
template <class S> std::span<const TGenkaPreviewColumnSpec> previewOf() {
    static constexpr auto columns = [] {
        std::array<TGenkaPreviewColumnSpec, S::kPreview.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i].Heading = S::kPreview[i].heading;
            out[i].Kind = S::kPreview[i].kind;
            out[i].Count = S::kPreview[i].count;
            out[i].Full = S::kPreview[i].full;
            out[i].Shows = S::kPreview[i].shows;
            for (std::size_t k = 0; k < S::kPreview[i].count; ++k)
                out[i].Positions[k] = static_cast<std::uint8_t>(S::kPreview[i].columns[k]);
        }
        return out;
    }();
    return columns;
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
template <class S> class ScheduleTexts {
public:
    // `rows` must be empty: the fixed texts of the schedule are kept first.
    ScheduleTexts(TGenkaRows& rows, bool extras) : rows_(rows), extras_(extras) { keepFixed(); }

    // Whether the rows keep the preview's extra texts.
    bool extras() const { return extras_; }
    TGenkaText text(std::string_view s) { return rows_.text(s); }

    // Forgets every kept text: the rows were emptied, their pool too.
    void reset() {
        small_.fill(0);
        rates3_.clear();
        rates5_.clear();
        currRates3_.clear();
        fitted_.clear();
        split_.clear();
        for (DateSlot& d : dates_)
            d.used = false;
        keepFixed();
    }

    // The fixed text of a column.
    TGenkaText fixed(std::size_t column) const { return fixed_[column]; }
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
    TGenkaText rate3(double v) { return rate(rates3_, std::bit_cast<std::uint64_t>(v), v, FormatRate3); }
    TGenkaText rate5(double v) { return rate(rates5_, std::bit_cast<std::uint64_t>(v), v, FormatRate5); }
    // "%1.3f" of a rate held as an amount, formatted from its decimal value.
    TGenkaText currRate3(Currency v) {
        return rate(currRates3_, static_cast<std::uint64_t>(v), v, FormatCurrRate3);
    }
    // FitBytes(name, 16), and (with the extras) the whole name when that cuts it.
    const std::pair<TGenkaText, TGenkaText>& fitted(const std::string& name) {
        if (auto it = fitted_.find(name); it != fitted_.end()) return it->second;
        const std::pair<TGenkaText, TGenkaText> t{
            rows_.text(FitBytes(name, 16)),
            extras_ && platform::toCp932(name).size() > 16 ? rows_.text(name) : 0};
        return remember(fitted_, name, t);
    }
    // The first two pieces of SplitBytes(name, 16) (the second empty for a name of one piece), and (with
    // the extras) the whole name when it has more.
    const std::array<TGenkaText, 3>& split(const std::string& name) {
        if (auto it = split_.find(name); it != split_.end()) return it->second;
        const std::vector<std::string> pieces = SplitBytes(name, 16);
        const std::array<TGenkaText, 3> t{rows_.text(pieces[0]),
                                          pieces.size() >= 2 ? rows_.text(pieces[1]) : 0,
                                          extras_ && pieces.size() > 2 ? rows_.text(name) : 0};
        return remember(split_, name, t);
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
    static constexpr std::size_t N = S::kColumns.size();
    static constexpr std::int64_t kSmall = 1000;

    void keepFixed() {
        for (std::size_t i = 0; i < N; ++i)
            if (S::kColumns[i].format == F::Fixed) fixed_[i] = rows_.text(S::kColumns[i].fixed);
    }
    // Names are remembered up to a bound: a ledger of distinct names must not grow a second copy of them.
    static constexpr std::size_t kNamesKept = 8192;

    TGenkaText format(std::int64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return rows_.text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    template <typename Value, typename Format>
    TGenkaText rate(std::unordered_map<std::uint64_t, TGenkaText>& kept, std::uint64_t key, Value v,
                    Format f) {
        auto [it, added] = kept.try_emplace(key);
        if (added) it->second = rows_.text(f(v));
        return it->second;
    }
    template <typename Map, typename Value>
    static const Value& remember(Map& m, const std::string& name, const Value& v) {
        if (m.size() >= kNamesKept) m.clear();
        return m.emplace(name, v).first->second;
    }

    TGenkaRows& rows_;
    std::array<TGenkaText, N> fixed_{};
    std::array<TGenkaText, kSmall> small_{};
    std::unordered_map<std::uint64_t, TGenkaText> rates3_, rates5_, currRates3_;
    std::unordered_map<std::string, std::pair<TGenkaText, TGenkaText>> fitted_;
    std::unordered_map<std::string, std::array<TGenkaText, 3>> split_;
    bool extras_;
    struct DateSlot {
        platform::SerialDate date = 0;
        bool used = false;
        std::array<TGenkaText, 4> parts{};
    };
    static constexpr std::size_t kDateSlots = 4096;
    std::vector<DateSlot> dates_ = std::vector<DateSlot>(kDateSlots);
};

// A column of schedule S whose description writes it in one of the formats Fs. A column name converts to it
// where the call is compiled, and a column of another format fails the build: a row cannot take a value in
// a pattern its column does not have.
template <class S, TGenkaFormat... Fs> struct ColumnOf {
    consteval ColumnOf(typename S::Col c) // implicit, so that calls name the column
        : index(static_cast<std::size_t>(c)), format(S::kColumns[index].format) {
        if (((format != Fs) && ...)) throw "the column is not written in this format";
    }
    std::size_t index;
    TGenkaFormat format;
};

// The era-name column of a date and the year, month and (where the schedule has one) day columns after it.
template <class S> struct DateColumns {
    consteval DateColumns(typename S::Col era) : index(static_cast<std::size_t>(era)) {
        constexpr std::array<TGenkaFormat, 4> parts = {F::EraName, F::EraYear, F::Month, F::Day};
        while (count < parts.size() && index + count < S::kColumns.size() &&
               S::kColumns[index + count].format == parts[count])
            ++count;
        if (count < 3) throw "a date needs its era name, era year and month columns";
    }
    std::size_t index;
    std::size_t count = 0;
};

// The two columns of a name split at 16 bytes.
template <class S> struct NamePieceColumns {
    consteval NamePieceColumns(typename S::Col first) : index(static_cast<std::size_t>(first)) {
        if (index + 1 >= S::kColumns.size() || S::kColumns[index].format != F::NamePiece ||
            S::kColumns[index + 1].format != F::NamePiece)
            throw "a split name needs two piece columns";
    }
    std::size_t index;
};

// One new row of schedule S, filled by column name; each column's description says how its value is written.
// The setters return the text written, for a column that shows the same value again.
template <class S> class RowWriter {
public:
    RowWriter(TGenkaText* row, ScheduleTexts<S>& texts) : row_(row), texts_(texts) {}

    void fixed(ColumnOf<S, F::Fixed> c) { row_[c.index] = texts_.fixed(c.index); }
    void name(ColumnOf<S, F::Name16> c, const std::string& name) {
        const auto& [fitted, whole] = texts_.fitted(name);
        row_[c.index] = fitted;
        if (whole) row_[fullPosition(c.index)] = whole;
    }
    // The first piece in the column given, the second (or nothing) in the one after it.
    void namePieces(NamePieceColumns<S> c, const std::string& name) {
        const std::array<TGenkaText, 3>& pieces = texts_.split(name);
        row_[c.index] = pieces[0];
        row_[c.index + 1] = pieces[1];
        if (pieces[2]) row_[fullPosition(c.index)] = pieces[2];
    }
    // An extra text of the preview (kept only when the rows keep them).
    void extra(TGenkaExtra e, std::string_view text) {
        if (texts_.extras()) row_[N + static_cast<std::size_t>(e) - 1] = texts_.text(text);
    }
    void date(DateColumns<S> c, platform::SerialDate d) {
        const std::array<TGenkaText, 4>& parts = texts_.date(d);
        for (std::size_t k = 0; k < c.count; ++k)
            row_[c.index + k] = parts[k];
    }
    TGenkaText integer(ColumnOf<S, F::Integer> c, std::int64_t v) {
        return row_[c.index] = texts_.integer(v);
    }
    TGenkaText amount(ColumnOf<S, F::Amount, F::Amount0> c, Currency v) {
        return row_[c.index] = c.format == F::Amount ? texts_.amount(v) : texts_.amount0(v);
    }
    TGenkaText rate(ColumnOf<S, F::Rate3, F::Rate5> c, double v) {
        return row_[c.index] = c.format == F::Rate3 ? texts_.rate3(v) : texts_.rate5(v);
    }
    // A rate of the asset table, held as an amount (four decimals).
    TGenkaText currRate(ColumnOf<S, F::Rate3> c, Currency v) { return row_[c.index] = texts_.currRate3(v); }
    // A text written in another column of the row: the same amount shown again.
    void copy(ColumnOf<S, F::Amount, F::Amount0> c, TGenkaText t) { row_[c.index] = t; }

private:
    static constexpr std::size_t N = S::kColumns.size();
    // Where the whole text of the name in column `index` goes: the account's or the asset's.
    static std::size_t fullPosition(std::size_t index) {
        const TGenkaExtra e =
            index == static_cast<std::size_t>(S::Col::Kind) ? TGenkaExtra::FullKind : TGenkaExtra::FullName;
        return N + static_cast<std::size_t>(e) - 1;
    }

    TGenkaText* row_;
    ScheduleTexts<S>& texts_;
};

// Months of depreciation in the year.
std::int64_t depreciationMonths(const AccQuery& q, int strField, int endField) {
    return q.asInteger(endField) - q.asInteger(strField) + 1;
}

// The fields of the asset table that the straight-line and the declining-balance rows both read.
struct DepreciationFields {
    explicit DepreciationFields(const AccQuery& q)
        : kname(q.requireField("KNAME")), meisyou(q.requireField("MEISYOU")),
          syutodate(q.requireField("SYUTODATE")), syutokin(q.requireField("SYUTOKIN")),
          kisokin(q.requireField("KISOKIN")), taiyou(q.requireField("TAIYOUYY")),
          syouritu(q.requireField("SYOURITU")), kstr(q.requireField("SYOUKIKANSTR")),
          kend(q.requireField("SYOUKIKANEND")), futu(q.requireField("FUTUSYOUKIN")),
          wari(q.requireField("WARISYOUKIN")), kei(q.requireField("SYOUKINKEI")),
          matumi(q.requireField("MATUMISYOUKIN")) {}
    int kname, meisyou, syutodate, syutokin, kisokin, taiyou, syouritu, kstr, kend, futu, wari, kei, matumi;
};

// An asset's values that the rules after the opening columns use.
struct OpeningValues {
    platform::SerialDate acquired = 0;
    std::int64_t life = 0;
    Currency price = 0;     // SYUTOKIN
    Currency total = 0;     // SYOUKINKEI, the year's depreciation
    Currency bookValue = 0; // MATUMISYOUKIN, at the year's end
};

// The opening columns of a straight-line or declining-balance row, which both schedules name alike.
template <class S>
OpeningValues fillOpening(RowWriter<S>& row, const AccQuery& q, const DepreciationFields& f,
                          std::int32_t processedMonths) {
    using C = typename S::Col;
    row.fixed(C::Zokusei);
    row.name(C::Kind, q.asText(f.kname));
    const std::string assetName = q.asText(f.meisyou);
    row.name(C::AssetName, assetName);
    OpeningValues v;
    v.acquired = q.asDate(f.syutodate);
    if (v.acquired == 0) missingAcquisitionDate(assetName);
    row.date(C::AcquiredEra, v.acquired);
    row.date(C::InServiceEra, v.acquired);
    row.integer(C::DepreciationMonths, depreciationMonths(q, f.kstr, f.kend));
    row.integer(C::ProcessedMonths, processedMonths);
    v.life = q.asInteger(f.taiyou);
    row.integer(C::UsefulLife, v.life);
    v.price = q.asCurrency(f.syutokin);
    v.total = q.asCurrency(f.kei);
    v.bookValue = q.asCurrency(f.matumi);
    row.copy(C::NetAcquisitionPrice, row.amount(C::AcquisitionPrice, v.price));
    row.copy(C::NetBookValue, row.amount(C::BookValue, v.bookValue));
    row.amount(C::BookedDepreciation, v.total);
    row.amount(C::BookValueBeforeDepreciation, v.total + v.bookValue);
    return v;
}

// The five-year case of an asset acquired before the new rules: in a fiscal year wholly under the new rules,
// five per cent of the price covers the book value and the year's depreciation (equality included).
bool fiveYearCase(bool yearUnderNewRules, Currency fivePerCent, const OpeningValues& v) {
    return yearUnderNewRules && fivePerCent >= v.total + v.bookValue;
}

// An asset acquired before the new rules, in either schedule: in the five-year case only the year's
// depreciation, otherwise the old rate with the ordinary and additional depreciation and their sum. Returns
// the total written.
template <class S>
TGenkaText fillOldMethod(RowWriter<S>& row, const AccQuery& q, const DepreciationFields& f,
                         const OpeningValues& v, bool fiveYear) {
    using C = typename S::Col;
    if (fiveYear) return row.amount(C::FiveYearDepreciation, v.total);
    row.currRate(C::OldRate, q.asCurrency(f.syouritu));
    row.amount(C::OldOrdinaryDepreciation, q.asCurrency(f.futu));
    row.amount(C::OldAdditionalDepreciation, q.asCurrency(f.wari));
    row.fixed(C::OldSumFormula);
    return row.amount(C::OldDepreciationTotal, v.total);
}

// The total of whichever case applied, shown again in the closing columns of either schedule.
template <class S> void fillClosing(RowWriter<S>& row, TGenkaText total) {
    using C = typename S::Col;
    row.copy(C::YearLimit, total);
    row.copy(C::LimitTotal, total);
    row.copy(C::YearDepreciation, total);
}

// The 250 % table, except: acquired from 1 April 2007 with the 200 % transitional flag, or acquired from
// 1 April 2012 without keeping the 250 % table by its own flag. A year ending before the new rules always
// uses the 250 % table.
TGenkaRateTable rateTableOf(bool yearBeforeNewRules, platform::SerialDate acquired, std::int64_t flag250,
                            std::int64_t flag200) {
    if (yearBeforeNewRules) return TGenkaRateTable::Teiritu250;
    if (acquired < table200Day())
        return acquired >= newRulesDay() && flag200 == 1 ? TGenkaRateTable::Teiritu200
                                                         : TGenkaRateTable::Teiritu250;
    return flag250 == 1 && flag200 != 1 ? TGenkaRateTable::Teiritu250 : TGenkaRateTable::Teiritu200;
}

// The values of the lump-sum totals line, set by column name as its description writes them.
class ToukiWriter {
public:
    using S = TIkkatuToukiColumns;
    explicit ToukiWriter(std::array<std::string, kIkkatuToukiCols>& values) : values_(values) {}
    void fixed(ColumnOf<S, F::Fixed> c) { values_[c.index] = S::kColumns[c.index].fixed; }
    const std::string& amount(ColumnOf<S, F::Amount, F::Amount0> c, Currency v) {
        return values_[c.index] = c.format == F::Amount ? FormatCurr(v) : FormatCurr0(v);
    }
    void copy(ColumnOf<S, F::Amount, F::Amount0> c, const std::string& text) { values_[c.index] = text; }

private:
    std::array<std::string, kIkkatuToukiCols>& values_;
};

// The rows of one schedule as they are made: handed to the reading's sink whenever a part is full (the
// kept texts then start over with the emptied rows), and at the end.
template <class S> class ScheduleRun {
public:
    explicit ScheduleRun(THojinZeiGenka19DataMake& m)
        : m_(m), texts_((m.FRows.reset(N), m.FRows), m.FPreviewTexts) {}
    ScheduleRun(const ScheduleRun&) = delete;
    ScheduleRun& operator=(const ScheduleRun&) = delete;

    // A new row of the schedule.
    RowWriter<S> row() {
        if (m_.FSink && m_.FRows.size() >= THojinZeiGenka19DataMake::kRowsPerPart) hand();
        ++made_;
        return RowWriter<S>(m_.FRows.add(), texts_);
    }
    // The last rows handed on; true when the schedule made any.
    bool finish() {
        if (m_.FSink && !m_.FRows.empty()) hand();
        if (made_ == 0) return false;
        m_.FStatus = kGenkaMade;
        return true;
    }

private:
    static constexpr std::size_t N = S::kColumns.size();
    static const TGenkaSchedule& schedule() {
        static const TGenkaSchedule& s = *GenkaSchedule(S::kNo);
        return s;
    }
    void hand() {
        m_.FSink->Rows(schedule(), m_.FRows);
        m_.FRows.reset(N);
        texts_.reset();
    }

    THojinZeiGenka19DataMake& m_;
    ScheduleTexts<S> texts_;
    std::size_t made_ = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The schedules

namespace {

// The entry of the schedule that S describes.
template <class S>
TGenkaSchedule scheduleEntry(void (THojinZeiGenka19DataMake::*make)(), std::string_view closingName = {},
                             std::span<const std::string> closingCodes = {}, bool closingIsTotals = false) {
    return {S::kNo,       S::kTableName, S::kLineName, S::kTitle,       S::kFormName, S::kFormTitle,
            codesOf<S>(), closingName,   closingCodes, closingIsTotals, make,         previewOf<S>()};
}

} // namespace

const std::array<TGenkaSchedule, 6>& GenkaSchedules() {
    using M = THojinZeiGenka19DataMake;
    static const std::array<std::string, 2> leaseOther = {"LEASE_BIKOU_UP", "LEASE_BIKOU_DW"};
    static const std::array<TGenkaSchedule, 6> schedules = [] {
        const std::array<TGenkaSchedule, 6> entries = {
            scheduleEntry<TTeigakuColumns>(&M::MakeTeigaku),
            scheduleEntry<TTeirituColumns>(&M::MakeTeiritu),
            scheduleEntry<TLeaseColumns>(&M::MakeLease, "LEASE_OTHER", leaseOther),
            scheduleEntry<TKintouColumns>(&M::MakeKintou),
            scheduleEntry<TShougakuColumns>(&M::MakeShougaku),
            scheduleEntry<TIkkatuColumns>(&M::MakeIkkatu, TIkkatuToukiColumns::kLineName,
                                          codesOf<TIkkatuToukiColumns>(), true),
        };
        // Each entry stands at its number's place.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].No != static_cast<std::int32_t>(i + 1))
                throw std::logic_error("schedules out of order");
        return entries;
    }();
    return schedules;
}

const TGenkaSchedule* GenkaSchedule(std::int32_t scheduleNo) {
    if (scheduleNo < 1 || scheduleNo > 6) return nullptr;
    return &GenkaSchedules()[static_cast<std::size_t>(scheduleNo - 1)];
}

// ---------------------------------------------------------------------------------------------------------
// Writing under DATA

void TGenkaXmlWriter::Rows(const TGenkaSchedule& s, TGenkaRows& rows) {
    if (!data_) data_ = doc_.AddElement(TXmlNode(), "DATA");
    if (tableNo_ != s.No) {
        table_ = doc_.AddElement(data_, s.TableName);
        tableNo_ = s.No;
        line_ = 0;
    }
    const std::size_t n = rows.columns();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        lineText_ = std::to_string(++line_);
        TXmlNode r = doc_.AddElement(table_, s.LineName, "line", lineText_);
        const TGenkaText* row = rows[i];
        for (std::size_t k = 0; k < n; ++k)
            doc_.AddTextElement(r, s.Codes[k], rows.str(row[k]));
    }
}

void TGenkaXmlWriter::Closing(const TGenkaSchedule& s, std::span<const std::string> values) {
    TXmlNode closing = doc_.AddElement(table_, s.ClosingName);
    for (std::size_t k = 0; k < s.ClosingCodes.size(); ++k)
        doc_.AddTextElement(closing, s.ClosingCodes[k], values[k]);
}

void TGenkaXmlWriter::Finish() {
    if (!data_) data_ = doc_.AddElement(TXmlNode(), "DATA");
}

// ---------------------------------------------------------------------------------------------------------
// Writing beside the reading

TGenkaSinkThread::TGenkaSinkThread(TGenkaSink& target) : target_(target), thread_([this] { run(); }) {}

TGenkaSinkThread::~TGenkaSinkThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void TGenkaSinkThread::raiseFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void TGenkaSinkThread::put(Part part) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || queue_.size() < 2; });
    raiseFailure();
    queue_.push_back(std::move(part));
    changed_.notify_all();
}

void TGenkaSinkThread::Rows(const TGenkaSchedule& schedule, TGenkaRows& rows) {
    Part part;
    part.schedule = &schedule;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raiseFailure();
        if (!spare_.empty()) {
            part.rows = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // The reader goes on with the rows of a part written before (emptied by its next reset).
    std::swap(part.rows, rows);
    put(std::move(part));
}

void TGenkaSinkThread::Closing(const TGenkaSchedule& schedule, std::span<const std::string> values) {
    Part part;
    part.schedule = &schedule;
    part.closing = true;
    part.values.assign(values.begin(), values.end());
    put(std::move(part));
}

void TGenkaSinkThread::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || (queue_.empty() && !busy_); });
    raiseFailure();
}

void TGenkaSinkThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Part part = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (part.closing)
                target_.Closing(*part.schedule, part.values);
            else
                target_.Rows(*part.schedule, part.rows);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        if (failure) {
            failure_ = failure;
            queue_.clear();
        } else if (!part.closing) {
            spare_.push_back(std::move(part.rows));
        }
        changed_.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Builder

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(AccQuery* query) : FQuery(query) {}

std::string THojinZeiGenka19DataMake::GetTableName(std::int32_t scheduleNo) const {
    const TGenkaSchedule* s = GenkaSchedule(scheduleNo);
    return s ? std::string(s->TableName) : std::string();
}

std::string THojinZeiGenka19DataMake::GetLineName(std::int32_t scheduleNo, std::int32_t variant) const {
    const TGenkaSchedule* s = GenkaSchedule(scheduleNo);
    if (!s) return {};
    if (variant == 0) return std::string(s->LineName);
    if (variant == 1) return std::string(s->ClosingName);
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

namespace {

// Notes whether a failure came from the sink rather than from the reading.
class SinkWatch final : public TGenkaSink {
public:
    explicit SinkWatch(TGenkaSink& target) : target_(target) {}
    void Rows(const TGenkaSchedule& s, TGenkaRows& rows) override {
        try {
            target_.Rows(s, rows);
        } catch (...) {
            failed = true;
            throw;
        }
    }
    void Closing(const TGenkaSchedule& s, std::span<const std::string> values) override {
        try {
            target_.Closing(s, values);
        } catch (...) {
            failed = true;
            throw;
        }
    }
    bool failed = false;

private:
    TGenkaSink& target_;
};

} // namespace

std::int32_t THojinZeiGenka19DataMake::ReadSchedules(TGenkaSink& sink) {
    FStatus = kGenkaNoAsset;
    SinkWatch watch(sink);
    FSink = &watch;
    bool started = false;
    try {
        AccQuery& q = query();
        if (!q.transactionActive()) {
            q.startTransaction();
            started = true;
        }
        FCompany = LoadGenkaCompanyValues(q);
        // In the order of the file, so that each schedule can be written as it is read.
        for (const TGenkaSchedule& s : GenkaSchedules())
            (this->*s.Make)();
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
        FSink = nullptr;
        // The file could not be written: that is no failure of the reading, and is reported as the
        // writer's own (the caller abandons the file).
        if (watch.failed) throw;
        const auto* dbError = dynamic_cast<const EDatabaseError*>(&e);
        const bool database = dbError != nullptr;
        // Logged (and counted, so that the run fails and the data is checked) besides the message below.
        if (dbError) LogDbError(*dbError, "THojinZeiGenkaDataExport.Execute", {});
        dialogs().message(MsgKind::Error,
                          std::string(database ? "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r" : "例外エラー\r") + e.what() + "\r" + "\r",
                          MsgButtons::Ok);
        FStatus = kGenkaFailed;
    }
    FSink = nullptr;
    return FStatus;
}

std::int32_t THojinZeiGenka19DataMake::MakeData(TXmlSaveDoc& doc) {
    TGenkaXmlWriter writer(doc);
    TGenkaSinkThread beside(writer);
    if (ReadSchedules(beside) == kGenkaFailed) return FStatus;
    beside.Finish();
    writer.Finish();
    return FStatus;
}

// Straight-line method (GSHOUHOU 1).
void THojinZeiGenka19DataMake::MakeTeigaku() {
    using S = TTeigakuColumns;
    using C = S::Col;
    ScheduleRun<S> run(*this);
    openAssets({"WHERE KS.GSHOUHOU=1"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const DepreciationFields f(q);
    const std::int32_t processed = FCompany.ProcessedMonths();
    const bool yearUnderNewRules = FCompany.KISHU >= newRulesDay() && FCompany.KIMATU >= newRulesDay();

    for (; !q.eof(); q.next()) {
        RowWriter<S> row = run.row();
        const OpeningValues v = fillOpening(row, q, f, processed);
        TGenkaText total = 0;
        if (v.acquired < newRulesDay()) {
            // Old straight-line method: ten and five per cent of the acquisition price.
            const Currency r10 = RoundCurr(0, MulCurr(v.price, 0.1L));
            const Currency r5 = RoundCurr(0, MulCurr(v.price, 0.05L));
            row.amount(C::TenPercentOfPrice, r10);
            row.amount(C::FivePercentOfPrice, r5);
            const bool fiveYear = fiveYearCase(yearUnderNewRules, r5, v);
            if (!fiveYear) row.amount(C::OldMethodBase, v.price - r10);
            total = fillOldMethod(row, q, f, v, fiveYear);
        } else {
            row.amount(C::BaseAmount, q.asCurrency(f.kisokin));
            row.currRate(C::Rate, q.asCurrency(f.syouritu));
            row.amount(C::OrdinaryDepreciation, q.asCurrency(f.futu));
            row.amount(C::AdditionalDepreciation, q.asCurrency(f.wari));
            total = row.amount(C::DepreciationTotal, v.total);
        }
        fillClosing(row, total);
    }
    q.close();
    run.finish();
}

// Declining-balance method (GSHOUHOU 2).
void THojinZeiGenka19DataMake::MakeTeiritu() {
    using S = TTeirituColumns;
    using C = S::Col;
    ScheduleRun<S> run(*this);
    openAssets({"WHERE KS.GSHOUHOU=2"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const DepreciationFields f(q);
    const AssetColumns c(q);
    const int kaitei = c.need("KAITEISYUTOKUKAGAKU"), kaiteiInput = c.need("KAITEISYUTOKUKAGAKU_INPUT");
    const int isInput = c.need("ISINPKAITEISYUTOKUKAGAKU");
    // Columns that older data sets do not have.
    const int teiritu250 = c.optional("TEIRITU250"), teiritu200 = c.optional("TEIRITU200");
    const int chosei = c.optional("SYUTOKUKAGAKUCHOSEI");
    const std::int32_t processed = FCompany.ProcessedMonths();
    const bool yearUnderNewRules = FCompany.KISHU >= newRulesDay() && FCompany.KIMATU >= newRulesDay();
    const bool yearBeforeNewRules = FCompany.KIMATU < newRulesDay();

    for (; !q.eof(); q.next()) {
        const std::int64_t flag250 = teiritu250 >= 0 ? q.asInteger(teiritu250) : 0;
        const std::int64_t flag200 = teiritu200 >= 0 ? q.asInteger(teiritu200) : 0;
        RowWriter<S> row = run.row();
        const OpeningValues v = fillOpening(row, q, f, processed);
        row.integer(C::Teiritu250Flag, flag250); // "0" when the column does not exist
        const Currency base = q.asCurrency(f.kisokin);
        row.amount(C::BaseAmount, base);

        TGenkaText total = 0;
        if (v.acquired < newRulesDay()) {
            // Old declining-balance method: five per cent of the acquisition price.
            const Currency r5 = RoundCurr(0, MulCurr(v.price, 0.05L));
            row.amount(C::FivePercentOfPrice, r5);
            total = fillOldMethod(row, q, f, v, fiveYearCase(yearUnderNewRules, r5, v));
        } else {
            const TGenkaRateRec& rate =
                GenkaRate(rateTableOf(yearBeforeNewRules, v.acquired, flag250, flag200), v.life);
            const double g = rate.HosyouRitu;
            const double k = rate.KaiteiRitu;
            const double rateV = q.asFloat(f.syouritu);
            Currency guarantee = MulCurr(v.price, g);
            const Currency beforeAdjust = MulCurr(base, rateV);
            if (flag200 == 1) {
                const Currency adjusted = chosei >= 0 ? q.asCurrency(chosei) : 0;
                guarantee = RoundCurr(0, MulCurr(adjusted, g));
                row.amount(C::PriceLessAdjustedPrice, v.price - adjusted);
            }
            row.currRate(C::Rate, q.asCurrency(f.syouritu));
            row.amount(C::DepreciationBeforeAdjustment, RoundCurr(0, beforeAdjust));
            row.rate(C::GuaranteeRate, g);
            row.amount(C::GuaranteeAmount, RoundCurr(0, guarantee));
            // Compared as computed, before the truncation of the two columns above.
            if (guarantee > beforeAdjust) {
                row.amount(C::RevisedPrice,
                           q.asInteger(isInput) == 1 ? q.asCurrency(kaiteiInput) : q.asCurrency(kaitei));
                row.rate(C::RevisedRate, k);
                row.amount(C::RevisedDepreciation, q.asCurrency(f.futu));
            }
            row.amount(C::AdditionalDepreciation, q.asCurrency(f.wari));
            total = row.amount(C::DepreciationTotal, v.total);
        }
        fillClosing(row, total);
    }
    q.close();
    run.finish();
}

// Equal-instalment amortisation (GSHOUHOU 3).
void THojinZeiGenka19DataMake::MakeKintou() {
    using S = TKintouColumns;
    using C = S::Col;
    ScheduleRun<S> run(*this);
    openAssets({"WHERE KS.GSHOUHOU=3"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int kisokin = c.need("KISOKIN"), taiyou = c.need("TAIYOUYY"), kei = c.need("SYOUKINKEI");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");

    for (; !q.eof(); q.next()) {
        RowWriter<S> row = run.row();
        row.fixed(C::Zokusei);
        row.name(C::Kind, q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row.name(C::AssetName, assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        row.date(C::AcquiredEra, date);
        row.amount(C::BaseAmount, q.asCurrency(kisokin));
        row.integer(C::PeriodMonths, q.asInteger(taiyou) * 12);
        row.integer(C::DepreciationMonths, depreciationMonths(q, kstr, kend));
        row.copy(C::YearDepreciation, row.amount(C::DepreciationLimit, q.asCurrency(kei)));
    }
    q.close();
    run.finish();
}

// Lump-sum depreciable assets (GSHOUHOU 4) and their totals line.
void THojinZeiGenka19DataMake::MakeIkkatu() {
    using S = TIkkatuColumns;
    using C = S::Col;
    ScheduleRun<S> run(*this);
    const std::span<const std::string> toukiCodes = GenkaSchedule(6)->ClosingCodes;
    std::copy(toukiCodes.begin(), toukiCodes.end(), FIkkatuToukiCodes.begin());
    openAssets({"WHERE KS.GSHOUHOU=4"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kisokin = c.need("KISOKIN"), kei = c.need("SYOUKINKEI");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND");
    // What tells the rows apart on the preview; the file carries none of it.
    const int kanri = FPreviewTexts ? c.need("KANRI") : -1, meisyou = FPreviewTexts ? c.need("MEISYOU") : -1;
    const int syutodate = FPreviewTexts ? c.need("SYUTODATE") : -1;

    Currency total = 0;
    for (; !q.eof(); q.next()) {
        RowWriter<S> row = run.row();
        if (FPreviewTexts) {
            row.extra(TGenkaExtra::Kanri, q.asText(kanri));
            row.extra(TGenkaExtra::FullName, q.asText(meisyou));
            row.extra(TGenkaExtra::BusinessYear, BusinessYearOnScreen(q.asDate(syutodate), FCompany.KISHU));
        }
        const Currency base = q.asCurrency(kisokin);
        total += base;
        row.amount(C::BaseAmount, base);
        row.integer(C::DepreciationMonths, depreciationMonths(q, kstr, kend));
        row.copy(C::YearDepreciation, row.amount(C::DepreciationLimit, q.asCurrency(kei)));
    }
    q.close();
    if (run.finish()) {
        using TK = TIkkatuToukiColumns::Col;
        FIkkatuToukiValues = {};
        ToukiWriter touki(FIkkatuToukiValues);
        touki.amount(TK::BaseTotal, total);
        touki.fixed(TK::Months);
        touki.copy(
            TK::YearDepreciation,
            touki.amount(TK::DepreciationLimit, RoundCurr(FCompany.SDAI_HASUU1, MulCurr(total, kOneThird))));
        if (FSink) FSink->Closing(*GenkaSchedule(6), FIkkatuToukiValues);
    }
}

// Small-amount depreciable assets acquired within the fiscal year (GSHOUHOU 5).
void THojinZeiGenka19DataMake::MakeShougaku() {
    using S = TShougakuColumns;
    using C = S::Col;
    ScheduleRun<S> run(*this);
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
        RowWriter<S> row = run.row();
        row.namePieces(C::Kind, q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row.namePieces(C::AssetName, assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        row.date(C::AcquiredEra, date);
        row.copy(C::NetAcquisitionPrice, row.amount(C::AcquisitionPrice, q.asCurrency(syutokin)));
    }
    q.close();
    run.finish();
}

// Lease assets (GSHOUHOU 6).
void THojinZeiGenka19DataMake::MakeLease() {
    using S = TLeaseColumns;
    using C = S::Col;
    ScheduleRun<S> run(*this);
    openAssets({"WHERE KS.GSHOUHOU=6"});
    AccQuery& q = query();
    q.open();
    QueryCloser closer(q);

    const AssetColumns c(q);
    const int kname = c.need("KNAME"), meisyou = c.need("MEISYOU"), syutodate = c.need("SYUTODATE");
    const int syutokin = c.need("SYUTOKIN"), zanka = c.need("ZANKAHOSYOUGAKU"), taiyou = c.need("TAIYOUYY");
    const int kstr = c.need("SYOUKIKANSTR"), kend = c.need("SYOUKIKANEND"), futu = c.need("FUTUSYOUKIN");

    for (; !q.eof(); q.next()) {
        RowWriter<S> row = run.row();
        row.fixed(C::Zokusei);
        row.name(C::Kind, q.asText(kname));
        const std::string assetName = q.asText(meisyou);
        row.name(C::AssetName, assetName);
        const platform::SerialDate date = q.asDate(syutodate);
        if (date == 0) missingAcquisitionDate(assetName);
        row.date(C::AcquiredEra, date);
        row.date(C::InServiceEra, date);
        const Currency price = q.asCurrency(syutokin);
        const Currency residual = q.asCurrency(zanka);
        row.amount(C::AcquisitionPrice, price);
        row.amount(C::GuaranteedResidualValue, residual);
        row.amount(C::PriceLessResidualValue, price - residual);
        row.integer(C::LeasePeriod, q.asInteger(taiyou));
        row.integer(C::DepreciationMonths, depreciationMonths(q, kstr, kend));
        row.amount(C::OrdinaryDepreciation, q.asCurrency(futu));
    }
    q.close();
    // The lease table ends with its notes, which the ledger does not hold.
    static const std::array<std::string, 2> notes{};
    if (run.finish() && FSink) FSink->Closing(*GenkaSchedule(3), notes);
}

// ---------------------------------------------------------------------------------------------------------
// Exporter

void THojinZeiGenkaDataExport::WriteData(TXmlSaveDoc& doc) {
    std::int32_t result = kGenkaFailed;
    {
        THojinZeiGenka19DataMake maker(FQuery);
        result = maker.MakeData(doc);
    }
    RaiseGenkaResult(result);
}

void RaiseGenkaResult(std::int32_t result) {
    if (result == kGenkaMade) return;
    if (result == kGenkaNoAsset) throw EDataExportError("対象の減価償却資産が登録されていません。", 16);
    throw EDataExportError("減価償却資産の取得に失敗しました。", 7);
}

} // namespace morvik
