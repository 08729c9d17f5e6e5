#include "depreciation/AccQueryFb.h"

namespace morvik {

AccQueryFb::AccQueryFb(TDM& dm) : AccQueryFb(dm.IBQACC1, dm.IBTransactionDAT) {}

AccQueryFb::AccQueryFb(FbQuery& query, FbTransaction& transaction)
    : query_(query), transaction_(transaction) {}

void AccQueryFb::open() {
    // A query stands on its first row once opened.
    query_.open();
    query_.next();
}

} // namespace morvik
