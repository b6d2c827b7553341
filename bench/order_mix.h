// The benchmark's mailbox: order mails of a web shop as shop systems send them. Three in
// ten are plain text, the others HTML with a plain alternative and inline styles; about
// three in ten carry a PDF invoice. The mean size is about 34 KB. Everything follows from
// the order number, so two runs build the same mailbox.
#pragma once

#include <string>
#include <vector>

#include "tests/runsetup/run_setup.h"

namespace bench {

// Most item lines a mail can have; the wide connection has one field per item line.
inline constexpr int kMaxItems = 181;

std::string MixedOrderMail(int number);

// The target table "orders" for `fields` (id first, auto-increment), for SQLite.
std::string MixedOrdersTableSql(const std::vector<runsetup::FieldSpec>& fields);
// Twenty fields (header lines, labels, attachment name, type, size, saved path and bytes),
// or those and one field per item line up to 200 in all.
std::vector<runsetup::FieldSpec> MixedOrderFields(bool wide);

}  // namespace bench
