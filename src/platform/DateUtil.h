#pragma once
// Calendar dates as serial day numbers, the way the accounting data and the Windows programs count them:
// day 0 is 1899-12-30 and means "no date"; negative numbers lie before it.

namespace platform {

using SerialDate = int;

SerialDate encodeDate(int year, int month, int day);
void decodeDate(SerialDate d, int& year, int& month, int& day);
bool isValidDate(int year, int month, int day);
int daysInMonth(int year, int month);
// Today in local time.
SerialDate today();

} // namespace platform
