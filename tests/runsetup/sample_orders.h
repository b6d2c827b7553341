// Order mails of a small web shop, as the demo, the tests and the benchmark feed them to
// the mail server, and the target table that takes their values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/runsetup/run_setup.h"

namespace runsetup {

struct Order {
    int number = 1001;
    std::string customer = "Anna Berger";
    std::string email = "anna.berger@example.com";
    std::string product = "Blue ceramic mug";
    int quantity = 1;
    std::string total = "12.45";
};

struct MailOptions {
    std::string from = "\"Web Shop\" <shop@shop.example>";
    std::string to = "Orders <orders@shop.example>";
    std::string subject;    // empty: "Order <number>"
    std::string messageId;  // empty: "<order-<number>@shop.example>"; "-" for none
    bool invoice = false;   // a small PDF invoice attached
    long date = 0;          // seconds since 1970; 0: a fixed day plus the order number
};

// The order as an RFC 5322 message with CR LF line ends.
std::string OrderMail(const Order& order, const MailOptions& options = {});

// A Date header value for `seconds` since 1970, in UTC.
std::string RfcDate(long seconds);
// `data` in base64, lines of 76 characters ending in CR LF.
std::string Base64Lines(std::string_view data);
// A varied order for number n (customers, products and totals taken in turn).
Order SampleOrder(int n);

// The orders table of the examples: order_no, customer, email, product, quantity, total,
// processed_at, and with `withInvoice` an invoice column for the attachment's bytes.
std::string OrdersTableSql(const std::string& table, bool withInvoice, bool postgres = false);
// Creates that table as "orders" in the target (dropping an older one) and returns the
// connect string. Throws odbc::Error.
std::u16string CreateOrdersTable(const std::u16string& connectString, bool withInvoice,
                                 bool postgres = false);
// The field definitions for that table.
std::vector<FieldSpec> OrderFields(bool withInvoice);

}  // namespace runsetup
