// An ordered set of messages, as a header fetch returns it.
#pragma once

#include <optional>
#include <vector>

#include "platform/mailkit/email.h"

namespace mailkit {

class EmailBundle {
  public:
    EmailBundle() = default;
    explicit EmailBundle(std::vector<Email> emails) : emails_(std::move(emails)) {}

    void Add(Email email) { emails_.push_back(std::move(email)); }
    int MessageCount() const { return static_cast<int>(emails_.size()); }
    // A copy of the message at `index`; none out of range.
    std::optional<Email> GetEmail(int index) const;
    // Stable sort by the Date field, newest first unless `ascending`. Messages without a
    // readable date sort as older than every dated message (last when newest first).
    void SortByDate(bool ascending = false);

  private:
    std::vector<Email> emails_;
};

}  // namespace mailkit
