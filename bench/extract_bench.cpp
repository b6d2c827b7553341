// Extraction text and value extraction on synthetic HTML messages of 100 KB and 1 MB.
// Prints the time per message for each size and their ratio, which is about 10 when the
// work grows linearly with the message.
//
//   build/bench/extract_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "extract/field_context.h"
#include "extract/message_text.h"
#include "extract/value_extraction.h"
#include "platform/mailkit/email.h"

namespace {

// An order mail: a greeting, then table rows and paragraphs up to `bodyBytes`.
std::string MakeMessage(std::size_t bodyBytes) {
    std::string html =
        "<html><head><style>td{padding:2px}</style></head><body>"
        "<P>Dear customer,</P><p>Order: 4711<br>Name: John Smith<br>"
        "City: K&ouml;ln</p><TABLE class=\"items\">";
    for (int i = 0; html.size() < bodyBytes; ++i) {
        const std::string n = std::to_string(i);
        // Every row and cell tag differs, as generated mail often has them.
        html += "<TR id=\"row" + n + "\"><TD class=\"item\" id=\"i" + n + "\"><p>Item " + n +
                "</p></TD><TD>" + std::to_string(i % 7 + 1) +
                "</TD><TD style=\"text-align:right\">" + n + ",50 &euro;</TD></TR>";
        if (i % 10 == 0) {
            html += "</TABLE><p>Note " + n +
                    ": the   goods\tare shipped in  one parcel.</p><TABLE class=\"items\">";
        }
    }
    html += "</TABLE><p>Total: 1.234,50 EUR</p><p>Thanks</p></body></html>";
    return "From: Shop <shop@example.com>\r\nTo: orders@example.com\r\nSubject: Order 4711\r\n"
           "Date: Fri, 05 Mar 2021 14:30:00 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n";
}

void AddFields(DBFieldsContext& ctx) {
    const char16_t* labels[] = {u"Order:",   u"Name:",           u"City:",
                                u"Total:",   u"Header-Subject:", u"Header-From-Address:",
                                u"Missing:", u"Note 5:"};
    for (const char16_t* label : labels) {
        FieldDefinition f;
        f.name = label;
        f.sqlType = 12;
        f.precision = 255;
        f.label = label;
        f.endText = u"[ENDOFLINE]";
        ctx.AppendField(f);
    }
}

// Seconds for one message: the best of `reps` runs.
double TimePerMessage(const mailkit::Email& email, int reps, std::size_t* textSize) {
    CAppState state;
    DBFieldsContext ctx;
    AddFields(ctx);
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::u16string text = BuildMessageText(state, &email, u"2021-03-05/x.eml");
        ExtractFieldValues(ctx, text);
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(end - start).count());
        *textSize = text.size();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    double times[2] = {};
    const std::size_t sizes[2] = {100 * 1024, 1024 * 1024};
    for (int i = 0; i < 2; ++i) {
        const auto email = mailkit::Email::FromMime(MakeMessage(sizes[i]));
        if (!email) {
            std::fprintf(stderr, "cannot parse the synthetic message\n");
            return 1;
        }
        std::size_t textSize = 0;
        times[i] = TimePerMessage(*email, reps, &textSize);
        std::printf("%7zu KB HTML body: %9.3f ms per message (extraction text %zu units)\n",
                    sizes[i] / 1024, times[i] * 1000.0, textSize);
    }
    std::printf("ratio 1 MB / 100 KB: %.2f (linear: about 10)\n", times[1] / times[0]);
    return 0;
}
