// Date and time texts of the page header: one time format and one date
// format parsed from "@" token strings, the weekday and month names, and
// the arithmetic between dates and day numbers and between times of day
// and hundredths of a second.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Hundredths of a second in a day: times of day run from 0 to one less.
constexpr std::int32_t kDtDayHundredths = 8'640'000;

// Start-up step of the unit: the default formats and the German names.
void DtInit();

void DtSetTimeFormat(std::string_view format);
void DtSetDateFormat(std::string_view format);

// Text of a time of day (hundredths since midnight) by the time format.
std::string DtFormatTime(std::int32_t t);
// Text of a day number by the date format.
std::string DtFormatDate(std::int32_t d);
// The same texts, kept from the last call: formatted again only when the
// format, the names or what the format shows of the time or day changed.
// Valid until the next call.
const std::string& DtTimeText(std::int32_t t);
const std::string& DtDateText(std::int32_t d);

// The current time of day and today's day number, from the PC's clock.
std::int32_t DtNow();
std::int32_t DtToday();

std::int32_t DtTimeOf(std::int16_t h, std::int16_t m, std::int16_t s, std::int16_t hs);
void DtSplitTime(std::int32_t t, std::int16_t& h, std::int16_t& m, std::int16_t& s, std::int16_t& hs);

// Day numbers: the Julian Day Number from 1 March 1900 to 28 February 2100;
// outside that range every fourth year is a leap year.
std::int32_t DtDayNumber(std::int16_t day, std::int16_t month, std::int16_t year);
void DtSplitDayNumber(std::int32_t d, std::int16_t& day, std::int16_t& month, std::int16_t& year);

// 1 = Sunday .. 7 = Saturday.
std::int16_t DtWeekday(std::int32_t d);

// Sunday first, each cut to 10 characters.
void DtSetWeekdayNames(const std::array<std::string, 7>& names);
// January first, each cut to 12 characters.
void DtSetMonthNames(const std::array<std::string, 12>& names);
// The names in force.
const std::array<std::string, 7>& DtWeekdayNames();
const std::array<std::string, 12>& DtMonthNames();

}  // namespace qz
