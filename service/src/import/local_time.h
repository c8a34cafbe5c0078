// Wall-clock times written without a zone (flomo's "2021-03-02 10:20:30", a note's date) are
// the user's local time: the account's zone set for this thread, else the machine's, the same
// zone the week keys and digests are cut by.
#pragma once
#include <optional>
#include <string>

#include "util/clock.h"

namespace mirelle::import {

// A valid local date and time as a moment; nullopt for 31 February and other impossibles.
std::optional<Millis> local_moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]", "YYYY-MM-DDTHH:MM[:SS]" (local) or a full ISO 8601 time
// with a zone. `date_only` tells whether the text named only a day.
std::optional<Millis> parse_written_time(const std::string& text, bool* date_only = nullptr);

}  // namespace mirelle::import
