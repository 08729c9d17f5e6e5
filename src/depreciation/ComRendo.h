#pragma once
// Base of the loaders that read the accounting data of the open company. The depreciation builder derives
// from it; it needs none of the balance and sort buffers the other loaders of the accounting product keep,
// so the base carries nothing here.

namespace morvik {

class TZaimuDataLoad {
public:
    TZaimuDataLoad() = default;
    virtual ~TZaimuDataLoad() = default;
    TZaimuDataLoad(const TZaimuDataLoad&) = delete;
    TZaimuDataLoad& operator=(const TZaimuDataLoad&) = delete;
};

} // namespace morvik
