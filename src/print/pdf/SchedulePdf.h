#pragma once
// The printed schedules as a PDF file, for callers without a window (the batch entry) as for the preview.
// No Qt type crosses this header.

#include "print/SchedulePrint.h"

#include <memory>
#include <string>

namespace morvik {

// What painting text needs in a program without windows: Qt's application object on the offscreen
// platform, made when the process has none yet and freed with this object. The batch entry holds one while
// it may write a PDF file; a process with its own application object gets nothing new.
class TOffscreenPainting {
public:
    TOffscreenPainting();
    ~TOffscreenPainting();
    TOffscreenPainting(const TOffscreenPainting&) = delete;
    TOffscreenPainting& operator=(const TOffscreenPainting&) = delete;

private:
    struct App;
    std::unique_ptr<App> app_;
};

// Writes `book` as a PDF file to `file`, which is replaced only as a whole: a failure leaves what was there.
// Returns the reason of a failure as a sentence to show, empty when the file was written. Needs Qt's
// application object (a TOffscreenPainting, or the GUI's).
std::string WriteSchedulePdf(const TPrintBook& book, const std::string& file);

} // namespace morvik
