#pragma once
// The depreciation schedules of the consolidated corporate-tax return. THojinZeiGenka19DataMake reads the
// asset table once per depreciation method, fills six schedules of item-coded text rows and writes them
// under DATA; THojinZeiGenkaDataExport is the exporter that runs it in the data step.

#include "depreciation/AccQuery.h"
#include "depreciation/ComRendo.h"
#include "depreciation/GenkaColumns.h"
#include "depreciation/GenkaCompany.h"
#include "export/ComDataExp.h"
#include "export/CompactStore.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class TXmlSaveDoc;

// Columns of each schedule's rows and of the lump-sum totals line (GenkaColumns.h describes them).
inline constexpr std::size_t kTeigakuCols = TTeigakuColumns::kColumns.size();
inline constexpr std::size_t kTeirituCols = TTeirituColumns::kColumns.size();
inline constexpr std::size_t kLeaseCols = TLeaseColumns::kColumns.size();
inline constexpr std::size_t kKintouCols = TKintouColumns::kColumns.size();
inline constexpr std::size_t kShougakuCols = TShougakuColumns::kColumns.size();
inline constexpr std::size_t kIkkatuCols = TIkkatuColumns::kColumns.size();
inline constexpr std::size_t kIkkatuToukiCols = TIkkatuToukiColumns::kColumns.size();

template <std::size_t N> using TGenkaCodes = std::array<std::string, N>;

// A text of a schedule row: its position in the schedule's text pool; 0 is the empty text.
using TGenkaText = std::uint32_t;
// A row: column k is written under item code k.
template <std::size_t N> using TGenkaRow = std::array<TGenkaText, N>;

// The rows of one schedule, in the order they were made. A large ledger gives hundreds of thousands of
// rows, so the characters of all texts are kept in one pool and a row holds only their positions.
template <std::size_t N> class TGenkaRows {
public:
    bool empty() const { return rows_.size() == 0; }
    std::size_t size() const { return rows_.size(); }
    // A new row of empty texts.
    TGenkaRow<N>& add() {
        rows_.push_back(TGenkaRow<N>{});
        return rows_[rows_.size() - 1];
    }
    const TGenkaRow<N>& operator[](std::size_t i) const { return rows_[i]; }
    // Keeps a text for the rows of this schedule.
    TGenkaText text(std::string_view s) { return s.empty() ? 0 : pool_.add(s); }
    std::string_view str(TGenkaText t) const { return pool_.get(t); }
    void clear() {
        rows_.clear();
        pool_.clear();
    }

private:
    ChunkedVector<TGenkaRow<N>, 8> rows_; // small chunks, reused by the document once freed
    TextPool pool_;
};

// Results of MakeData and values of FStatus.
inline constexpr std::int32_t kGenkaMade = 1;    // at least one row was made
inline constexpr std::int32_t kGenkaNoAsset = 3; // no asset in any schedule
inline constexpr std::int32_t kGenkaFailed = 16; // reading failed

// The item codes of each schedule, in column order: the schedule's prefix and each column's code.
const TGenkaCodes<kTeigakuCols>& TeigakuCodes();
const TGenkaCodes<kTeirituCols>& TeirituCodes();
const TGenkaCodes<kLeaseCols>& LeaseCodes();
const TGenkaCodes<kKintouCols>& KintouCodes();
const TGenkaCodes<kShougakuCols>& ShougakuCodes();
const TGenkaCodes<kIkkatuCols>& IkkatuCodes();
const TGenkaCodes<kIkkatuToukiCols>& IkkatuToukiCodes();

class THojinZeiGenka19DataMake : public TZaimuDataLoad {
public:
    // `query` is the company database's query (not owned); null gives a failed MakeData.
    explicit THojinZeiGenka19DataMake(AccQuery* query);

    // Table element of schedule 1 to 6 ("HJK160119" ...); empty for any other number.
    virtual std::string GetTableName(std::int32_t scheduleNo) const;
    // Row element (variant 0) or closing element (variant 1, schedules 3 and 6); empty otherwise.
    virtual std::string GetLineName(std::int32_t scheduleNo, std::int32_t variant) const;
    // Reads the company values and the six schedules in the company-data transaction (started and
    // committed here when it was not running, committed also after a failure), then appends DATA under the
    // document element; each schedule's rows are let go once the document holds them. Returns kGenkaMade,
    // kGenkaNoAsset or kGenkaFailed; a failure is shown in a message box and writes nothing.
    virtual std::int32_t MakeData(TXmlSaveDoc& doc);
    // The reading part of MakeData alone: the company values and the six schedules' rows, kept in the
    // builder. Returns kGenkaMade, kGenkaNoAsset or kGenkaFailed (the failure shown in a message box).
    std::int32_t ReadSchedules();

    // Each reads its assets into its schedule's rows (FCompany must be set) and sets FStatus to 1 when it
    // made a row.
    void MakeTeigaku();
    void MakeTeiritu();
    void MakeKintou();
    void MakeIkkatu();
    void MakeShougaku();
    void MakeLease();

    std::int32_t FStatus = kGenkaNoAsset;
    std::vector<std::string> FWorkList;
    TGenkaCodes<kTeigakuCols> FTeigakuCodes;
    TGenkaRows<kTeigakuCols> FTeigakuRows;
    TGenkaCodes<kTeirituCols> FTeirituCodes;
    TGenkaRows<kTeirituCols> FTeirituRows;
    TGenkaCodes<kLeaseCols> FLeaseCodes;
    TGenkaRows<kLeaseCols> FLeaseRows;
    TGenkaCodes<kKintouCols> FKintouCodes;
    TGenkaRows<kKintouCols> FKintouRows;
    TGenkaCodes<kShougakuCols> FShougakuCodes;
    TGenkaRows<kShougakuCols> FShougakuRows;
    TGenkaCodes<kIkkatuCols> FIkkatuCodes;
    TGenkaRows<kIkkatuCols> FIkkatuRows;
    std::array<std::string, kIkkatuToukiCols> FIkkatuToukiCodes;
    std::array<std::string, kIkkatuToukiCols> FIkkatuToukiValues;

    // The selected company's values (read by MakeData).
    TGenkaCompanyValues FCompany;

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
