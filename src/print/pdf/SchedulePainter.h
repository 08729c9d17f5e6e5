#pragma once
// Paints a book of printed schedules (print/SchedulePrint.h) onto a paged device: a printer chosen in the
// print dialog, or a PDF writer. The device is set to A4 landscape here, its whole sheet addressable; the
// book's millimetres are taken from the sheet's top left corner.

#include "print/SchedulePrint.h"

class QPagedPaintDevice;

namespace morvik {

// Sets the device's page to the book's sheet (A4 landscape, no margins of the device's own).
void SetSchedulePageLayout(QPagedPaintDevice& device, const TPrintBook& book);

// Paints the sheets `first` to `last` (1-based, inclusive; 0 for the book's last) onto `device`, a new
// page before each but the first. False when the device could not be painted on (a printer that failed
// to start, a PDF file that could not be opened).
bool PaintScheduleBook(QPagedPaintDevice& device, const TPrintBook& book, int first = 1, int last = 0);

} // namespace morvik
