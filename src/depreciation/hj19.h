#pragma once
// The depreciation schedules of the consolidated corporate-tax return. GenkaSchedules() describes the six;
// THojinZeiGenka19DataMake reads the asset table once per depreciation method and hands each schedule's
// item-coded text rows on as they are made (TGenkaXmlWriter writes them under DATA);
// THojinZeiGenkaDataExport is the exporter that runs it in the data step.

#include "depreciation/AccQuery.h"
#include "depreciation/ComRendo.h"
#include "depreciation/GenkaColumns.h"
#include "depreciation/GenkaCompany.h"
#include "export/ComDataExp.h"
#include "export/CompactStore.h"
#include "export/XMLSaveDoc.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvik {

// Columns of each schedule's rows and of the lump-sum totals line (GenkaColumns.h describes them).
inline constexpr std::size_t kTeigakuCols = TTeigakuColumns::kColumns.size();
inline constexpr std::size_t kTeirituCols = TTeirituColumns::kColumns.size();
inline constexpr std::size_t kLeaseCols = TLeaseColumns::kColumns.size();
inline constexpr std::size_t kKintouCols = TKintouColumns::kColumns.size();
inline constexpr std::size_t kShougakuCols = TShougakuColumns::kColumns.size();
inline constexpr std::size_t kIkkatuCols = TIkkatuColumns::kColumns.size();
inline constexpr std::size_t kIkkatuToukiCols = TIkkatuToukiColumns::kColumns.size();

// A text of a schedule row: its position in the rows' text pool; 0 is the empty text.
using TGenkaText = std::uint32_t;

// Rows of one schedule, in the order they were made; column k of a row is written under item code k, and
// the extra texts of the preview (TGenkaExtra) follow the columns. A large ledger gives hundreds of
// thousands of rows, so the characters of all texts are kept in one pool and a row holds only their
// positions.
class TGenkaRows {
public:
    explicit TGenkaRows(std::size_t columns = 0) : columns_(columns), stride_(columns + kGenkaExtras) {}
    std::size_t columns() const { return columns_; }
    bool empty() const { return cells_.empty(); }
    std::size_t size() const { return cells_.size() / stride_; }
    // A new row of empty texts; valid until the next add.
    TGenkaText* add() {
        cells_.resize(cells_.size() + stride_, 0);
        return cells_.data() + cells_.size() - stride_;
    }
    const TGenkaText* operator[](std::size_t i) const { return cells_.data() + i * stride_; }
    // An extra text of row i (empty when the builder kept none).
    std::string_view extra(std::size_t i, TGenkaExtra e) const {
        return e == TGenkaExtra::None ? std::string_view() : str((*this)[i][extraPosition(e)]);
    }
    std::size_t extraPosition(TGenkaExtra e) const { return columns_ + static_cast<std::size_t>(e) - 1; }
    // Keeps a text for these rows.
    TGenkaText text(std::string_view s) { return s.empty() ? 0 : pool_.add(s); }
    std::string_view str(TGenkaText t) const { return pool_.get(t); }
    // Empties the rows (their texts too) for rows of `columns` columns.
    void reset(std::size_t columns) {
        columns_ = columns;
        stride_ = columns + kGenkaExtras;
        cells_.clear();
        pool_.clear();
    }

private:
    std::size_t columns_;
    std::size_t stride_;
    std::vector<TGenkaText> cells_;
    TextPool pool_;
};

// Results of MakeData and values of FStatus.
inline constexpr std::int32_t kGenkaMade = 1;    // at least one row was made
inline constexpr std::int32_t kGenkaNoAsset = 3; // no asset in any schedule
inline constexpr std::int32_t kGenkaFailed = 16; // reading failed

class THojinZeiGenka19DataMake;

// A column of the preview: its heading, what it holds, and the positions in the row whose texts it joins.
struct TGenkaPreviewColumnSpec {
    std::string_view Heading;
    TGenkaPreviewKind Kind = TGenkaPreviewKind::Text;
    std::array<std::uint8_t, 4> Positions{};
    std::uint8_t Count = 0;
    TGenkaExtra Full = TGenkaExtra::None;  // the whole text of a cut cell
    TGenkaExtra Shows = TGenkaExtra::None; // an extra text shown instead of row columns
};

// One of the six schedules, as the reading, the file, the preview and the tests all know it. Entries come
// in the order of the file; GenkaColumns.h holds each one's columns.
struct TGenkaSchedule {
    std::int32_t No;                    // 1 to 6
    std::string_view TableName;         // the table element, "HJK160119" ...
    std::string_view LineName;          // the row element, "TEIGAKU_MEISAI_19" ...
    std::string_view Title;             // what it lists, "定額法" ...
    std::string_view FormName;          // the form of the return, "別表十六(一)" ...
    std::string_view FormTitle;         // the form's own title, as the printed schedule heads it
    std::span<const std::string> Codes; // the rows' item codes, in column order
    // The element after the last row (LEASE_OTHER, IKKATU_TOUKI; empty when none) and its items.
    std::string_view ClosingName;
    std::span<const std::string> ClosingCodes;
    // The closing line is the schedule's totals line (the lump-sum's IKKATU_TOUKI), which the preview shows
    // as its totals.
    bool ClosingIsTotals = false;
    // Reads the schedule's assets into rows.
    void (THojinZeiGenka19DataMake::*Make)();
    std::span<const TGenkaPreviewColumnSpec> Preview;
};

// The six schedules in file order.
const std::array<TGenkaSchedule, 6>& GenkaSchedules();
// Schedule 1 to 6; null for any other number.
const TGenkaSchedule* GenkaSchedule(std::int32_t scheduleNo);

// Receives the schedules as they are read: each schedule's rows in one or more parts, in order, then (for a
// schedule that made rows and has one) its closing line.
class TGenkaSink {
public:
    virtual ~TGenkaSink() = default;
    // Rows of `schedule`, following those handed before; the sink may take them (the builder continues
    // with whatever `rows` holds afterwards, emptied).
    virtual void Rows(const TGenkaSchedule& schedule, TGenkaRows& rows) = 0;
    // The closing line's values, one per ClosingCodes entry.
    virtual void Closing(const TGenkaSchedule& schedule, std::span<const std::string> values) = 0;
};

// Writes the schedules under DATA of a document as they arrive: DATA with the first rows (or at Finish
// when there were none), then each schedule's table element, its rows with their "line", and its closing
// line.
class TGenkaXmlWriter final : public TGenkaSink {
public:
    explicit TGenkaXmlWriter(TXmlSaveDoc& doc) : doc_(doc) {}
    void Rows(const TGenkaSchedule& schedule, TGenkaRows& rows) override;
    void Closing(const TGenkaSchedule& schedule, std::span<const std::string> values) override;
    // DATA when no row came.
    void Finish();

private:
    TXmlSaveDoc& doc_;
    TXmlNode data_;
    TXmlNode table_;
    std::int32_t tableNo_ = 0;
    std::size_t line_ = 0;
    std::string lineText_;
};

// Hands the parts on to another sink on a thread of its own, so that the database is read while the parts
// before are written (the engine and the writer on two cores). At most two parts wait at a time. A failure
// of the other sink is raised by the next call here, as it was raised there; what was queued after it is
// dropped.
class TGenkaSinkThread final : public TGenkaSink {
public:
    explicit TGenkaSinkThread(TGenkaSink& target);
    // Stops the thread; parts not written yet are dropped.
    ~TGenkaSinkThread() override;
    TGenkaSinkThread(const TGenkaSinkThread&) = delete;
    TGenkaSinkThread& operator=(const TGenkaSinkThread&) = delete;

    void Rows(const TGenkaSchedule& schedule, TGenkaRows& rows) override;
    void Closing(const TGenkaSchedule& schedule, std::span<const std::string> values) override;
    // Waits until every part is written.
    void Finish();

private:
    struct Part {
        const TGenkaSchedule* schedule = nullptr;
        TGenkaRows rows;
        bool closing = false;
        std::vector<std::string> values;
    };
    void put(Part part);
    void run();
    void raiseFailure();

    TGenkaSink& target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Part> queue_;
    std::vector<TGenkaRows> spare_; // written parts' rows, for the next ones
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

class THojinZeiGenka19DataMake : public TZaimuDataLoad {
public:
    // `query` is the company database's query (not owned); null gives a failed MakeData.
    explicit THojinZeiGenka19DataMake(AccQuery* query);

    // Table element of schedule 1 to 6 ("HJK160119" ...); empty for any other number.
    virtual std::string GetTableName(std::int32_t scheduleNo) const;
    // Row element (variant 0) or closing element (variant 1, schedules 3 and 6); empty otherwise.
    virtual std::string GetLineName(std::int32_t scheduleNo, std::int32_t variant) const;
    // Reads the company values and the six schedules in the company-data transaction (started and
    // committed here when it was not running, committed also after a failure) and writes them under DATA
    // as they are read, on a thread of their own. Returns kGenkaMade, kGenkaNoAsset or kGenkaFailed; a
    // failure of the reading is shown in a message box, and what was written before it is left to the
    // caller to abandon (SaveAsMade does). A failure of the writing is raised as it came.
    virtual std::int32_t MakeData(TXmlSaveDoc& doc);
    // The reading part of MakeData: the company values and the six schedules, handed to `sink` as they are
    // read. Returns kGenkaMade, kGenkaNoAsset or kGenkaFailed (the failure shown in a message box); what
    // `sink` raises passes on unchanged (after the transaction is committed).
    std::int32_t ReadSchedules(TGenkaSink& sink);

    // Each reads its assets into rows (FCompany must be set), handing them to the sink of the reading in
    // parts (without one they stay in FRows), and sets FStatus to 1 when it made a row.
    void MakeTeigaku();
    void MakeTeiritu();
    void MakeKintou();
    void MakeIkkatu();
    void MakeShougaku();
    void MakeLease();

    // Rows handed to the sink at a time: a large ledger never has more in the builder.
    static constexpr std::size_t kRowsPerPart = 2048;

    std::int32_t FStatus = kGenkaNoAsset;
    std::vector<std::string> FWorkList;
    // The rows being made (of the schedule being read).
    TGenkaRows FRows;
    std::array<std::string, kIkkatuToukiCols> FIkkatuToukiCodes;
    std::array<std::string, kIkkatuToukiCols> FIkkatuToukiValues;

    // The selected company's values (read by MakeData).
    TGenkaCompanyValues FCompany;
    // The rows also keep the preview's extra texts (TGenkaExtra); the file has no use for them.
    bool FPreviewTexts = false;
    // Where the rows go while ReadSchedules runs.
    TGenkaSink* FSink = nullptr;

private:
    AccQuery& query();
    void openAssets(std::initializer_list<std::string_view> selection);

    AccQuery* FQuery;
};

class THojinZeiGenkaDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;

    // The open company database's query the schedules read through (not owned); set by the owner once
    // the company data is open.
    void SetCompanyQuery(AccQuery* query) { FQuery = query; }
    AccQuery* CompanyQuery() const { return FQuery; }

    // Builds the schedules under DATA. Raises EDataExportError code 16 when the data holds no depreciable
    // asset and code 7 when reading failed.
    void WriteData(TXmlSaveDoc& doc) override;

private:
    AccQuery* FQuery = nullptr;
};

// The outcome of the builder as the exporter reports it: nothing for kGenkaMade, EDataExportError code 16
// (no depreciable asset) or code 7 (reading failed).
void RaiseGenkaResult(std::int32_t result);

} // namespace morvik
