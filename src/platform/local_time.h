// The current local wall-clock time, broken down.
#pragma once

namespace orvelle::platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime local_time_now();

}  // namespace orvelle::platform
