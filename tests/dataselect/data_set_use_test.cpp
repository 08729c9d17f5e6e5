// Whether an operator may export a catalogue row, told from the row alone, and the reasons a data set's own
// status gives.
#include "dataselect/DataSetUse.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvik;

namespace {

// A corporation's data of version 9, local, free, not locked.
TDataListRec usable() {
    // Every table case starts from this row and changes only what it names, so these fields are
    // the baseline that yields None. The cases show DATATYPE 1 and 3 pass while 2 and 0 are
    // refused as Kind, and VER_MAJOR must be exactly 9, since both 8 and 10 give Version.
    TDataListRec row;
    row.REC = 1;
    row.ENTTEXT = "みなと精機 第32期";
    row.SHOUGOU = "株式会社みなと精機";
    row.DATATYPE = 1;
    row.CODETYPE = 1;
    row.VER_MAJOR = 9;
    return row;
}

TDataSetUser operator20(int connectMode = 0) {
    TDataSetUser user;
    user.ConnectMode = connectMode;
    // The cases treat a DATALOCK of 20 as this operator's own lock and 30 as another's. So the
    // refusal matches DATALOCK against the 20 in this combined code, not against the whole
    // 100000020. The product 10000 * 10000 is 100000000, which still fits an int.
    user.OperatorCode = 10000 * 10000 + 20;
    user.CatalogueGroupId = 10000;
    return user;
}

} // namespace

// Each case names a change to the usable row, the connect mode (0 here, 1 for client mode) and the
// refusal expected. The lambdas capture nothing, so they convert to the plain function pointer in
// Case.
TEST(CatalogueRefusal, TellsWhatTheRowItselfShows) {
    struct Case {
        const char* what;
        void (*change)(TDataListRec&);
        int connectMode;
        TDataSetRefusal expected;
    };
    const Case cases[] = {
        {"a corporation's data", [](TDataListRec&) {}, 0, TDataSetRefusal::None},
        {"a medical corporation's data", [](TDataListRec& r) { r.DATATYPE = 3; }, 0, TDataSetRefusal::None},
        {"an empty row", [](TDataListRec& r) { r.ENTTEXT.clear(); }, 0, TDataSetRefusal::NoData},
        {"an empty shared area", [](TDataListRec& r) { r.ENTTEXT = EmptyAreaName; }, 0,
         TDataSetRefusal::NoData},
        {"an added area", [](TDataListRec& r) { r.ENTTEXT = NewAreaName; }, 0, TDataSetRefusal::NoData},
        {"an individual's data", [](TDataListRec& r) { r.DATATYPE = 2; }, 0, TDataSetRefusal::Kind},
        {"a data kind never set", [](TDataListRec& r) { r.DATATYPE = 0; }, 0, TDataSetRefusal::Kind},
        {"data of version 8", [](TDataListRec& r) { r.VER_MAJOR = 8; }, 0, TDataSetRefusal::Version},
        {"data of version 10", [](TDataListRec& r) { r.VER_MAJOR = 10; }, 0, TDataSetRefusal::Version},
        {"marked damaged", [](TDataListRec& r) { r.DATA_STATUS = 1; }, 0, TDataSetRefusal::Damaged},
        {"locked by operator 30", [](TDataListRec& r) { r.DATALOCK = 30; }, 0, TDataSetRefusal::Locked},
        {"locked by the operator himself", [](TDataListRec& r) { r.DATALOCK = 20; }, 0,
         TDataSetRefusal::None},
        {"shared data stored on the server",
         [](TDataListRec& r) {
             // NETDRIVE 1 marks the row as shared. KYOYULOCK 0 means it has not been received
             // here, which refuses it as NotReceived; KYOYULOCK 1 in the next case lets it
             // through.
             r.NETDRIVE = 1;
             r.KYOYULOCK = 0;
         },
         0, TDataSetRefusal::NotReceived},
        {"shared data received here",
         [](TDataListRec& r) {
             r.NETDRIVE = 1;
             r.KYOYULOCK = 1;
         },
         0, TDataSetRefusal::None},
        {"client mode: shared data stored on the server",
         [](TDataListRec& r) {
             r.NETDRIVE = 1;
             r.KYOYULOCK = 0;
         },
         1, TDataSetRefusal::NotReceived},
        {"client mode: locked by another", [](TDataListRec& r) { r.DATALOCK = 30; }, 1,
         TDataSetRefusal::Locked},
        // The kind decides before the version: the operator should hear the reason that cannot change.
        {"an old individual's data",
         [](TDataListRec& r) {
             r.DATATYPE = 2;
             r.VER_MAJOR = 8;
         },
         0, TDataSetRefusal::Kind},
    };
    // A fresh copy of the usable row for each case keeps one case's change from leaking into the
    // next. The description is streamed so that a failure names its case.
    for (const Case& c : cases) {
        TDataListRec row = usable();
        c.change(row);
        EXPECT_EQ(CatalogueRefusal(row, operator20(c.connectMode)), c.expected) << c.what;
    }
}

// The member row is never marked shared itself. Only the parent passed as the third argument,
// marked consolidated and shared, decides NotReceived through its KYOYULOCK.
TEST(CatalogueRefusal, AMemberOfSharedDataLivesInItsParentsReceivedCopy) {
    TDataListRec parent = usable();
    parent.GASSAN = GassanConsolidated;
    parent.NETDRIVE = 1;
    TDataListRec member = usable();
    member.ROWNO = 1;
    member.GASSAN = GassanMember;
    parent.KYOYULOCK = 0;
    EXPECT_EQ(CatalogueRefusal(member, operator20(), &parent), TDataSetRefusal::NotReceived);
    parent.KYOYULOCK = 1;
    EXPECT_EQ(CatalogueRefusal(member, operator20(), &parent), TDataSetRefusal::None);
    // A damaged parent does not make its member damaged.
    parent.DATA_STATUS = 1;
    EXPECT_EQ(CatalogueRefusal(member, operator20(), &parent), TDataSetRefusal::None);
}

TEST(StatusRefusal, NamesTheStateOfTheStatusFile) {
    // Status 0 and 1 both give None and only 10 gives Damaged. Since 4, 9 and 11 all give Busy,
    // Busy covers more than one value on either side of 10.
    const std::pair<int, TDataSetRefusal> cases[] = {
        {0, TDataSetRefusal::None},     {1, TDataSetRefusal::None},  {2, TDataSetRefusal::InUse},
        {3, TDataSetRefusal::Locked},   {4, TDataSetRefusal::Busy},  {9, TDataSetRefusal::Busy},
        {10, TDataSetRefusal::Damaged}, {11, TDataSetRefusal::Busy},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(StatusRefusal(status), expected) << status;
}

TEST(DataSetRefusalText, SaysWhyInTheSelectionsWords) {
    EXPECT_EQ(DataSetRefusalText(TDataSetRefusal::None), "");
    EXPECT_EQ(DataSetRefusalText(TDataSetRefusal::Rights), "このデータを扱う権限がありません。");
    EXPECT_EQ(DataSetRefusalText(TDataSetRefusal::InUse), "このデータは、使用中のため処理が行えません。");
    // Busy takes the status as a second argument, and with 4 it gives a specific text. The
    // NotReceived text below joins its two sentences with a carriage return.
    EXPECT_EQ(DataSetRefusalText(TDataSetRefusal::Busy, 4), "このデータは、保存中のため処理が行えません。");
    EXPECT_EQ(DataSetRefusalText(TDataSetRefusal::Damaged), "このデータは、破損のため処理が行えません。");
    EXPECT_EQ(DataSetRefusalText(TDataSetRefusal::NotReceived),
              "このデータは、共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。");
    // The remaining reasons are only required to have some text. The cast prints the enum's number
    // when one of them comes back empty.
    for (const TDataSetRefusal r : {TDataSetRefusal::NoData, TDataSetRefusal::Kind, TDataSetRefusal::Version,
                                    TDataSetRefusal::Locked, TDataSetRefusal::Busy})
        EXPECT_FALSE(DataSetRefusalText(r).empty()) << static_cast<int>(r);
}
