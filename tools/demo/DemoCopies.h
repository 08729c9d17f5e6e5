#pragma once
// More clients for a demo installation: copies of one of its data sets, each in a data folder of its own
// and registered as a catalogue row of its own, for benchmarks and tests that need an office's season of
// data sets rather than the demo's six.

#include "demo/DemoInstallation.h"

#include <string>
#include <vector>

namespace morvik::demo {

struct DemoCopy {
    int rec = 0;         // the catalogue row: 1 to 120 take over a pre-created row, higher ones are added
    std::string code;    // its data code (DATACODE)
    std::string entText; // its list name
};

// Copies the company database and status file of the ordinary data set `fromRec` (not shared, not
// consolidated) into SysDir/%.4d of each copy's row, gives the copy's status file and catalogue row the
// copy's code and name, and every other catalogue column the source row's; a row taken over loses
// the members it had. The source must not be open.
// Throws std::runtime_error (or EDatabaseError) on failure.
void AddDataSetCopies(const DemoSummary& demo, int fromRec, const std::vector<DemoCopy>& copies);

} // namespace morvik::demo
