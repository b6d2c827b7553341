// A message date: one moment, shown as local or UTC calendar fields.
#pragma once

#include "platform/text/clock.h"

namespace mailkit {

class DateTime {
  public:
    explicit DateTime(txt::Time unixSeconds) : t_(unixSeconds) {}

    txt::Time UnixTime() const { return t_; }
    // Calendar fields in the local time zone (localtime_r).
    txt::LocalTime ToLocalFields() const;
    // Calendar fields in UTC (gmtime_r).
    txt::LocalTime ToUtcFields() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;

  private:
    txt::Time t_;
};

}  // namespace mailkit
