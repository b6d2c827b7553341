#include "extract/message_text.h"

#include <algorithm>
#include <optional>

#include "core/app_state.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/html_to_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr auto npos = std::u16string::npos;
constexpr int kHtmlWrapWidth = 4096;

// Removes every non-overlapping occurrence of `chunk` at or after `from`, in place, in
// one left-to-right scan of the original text.
void EraseAllFrom(std::u16string& s, std::size_t from, std::u16string_view chunk) {
    std::size_t hit = s.find(chunk, from);
    if (hit == npos) {
        return;
    }
    std::size_t out = hit;  // end of the kept text
    std::size_t in = hit;   // start of the text not yet looked at
    while (hit != npos) {
        out = static_cast<std::size_t>(
            std::copy(s.begin() + static_cast<std::ptrdiff_t>(in),
                      s.begin() + static_cast<std::ptrdiff_t>(hit),
                      s.begin() + static_cast<std::ptrdiff_t>(out)) -
            s.begin());
        in = hit + chunk.size();
        hit = s.find(chunk, in);
    }
    out = static_cast<std::size_t>(std::copy(s.begin() + static_cast<std::ptrdiff_t>(in), s.end(),
                                             s.begin() + static_cast<std::ptrdiff_t>(out)) -
                                   s.begin());
    s.resize(out);
}

void Pass(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    txt::Replace(s, from, to);
}

// The HTML source as one line with tables and paragraphs turned into line breaks and
// blanks, for the HTML-to-text conversion.
std::u16string FlattenHtml(std::u16string b) {
    Pass(b, u"\r\n", u"\n");
    Pass(b, u"\n", u" ");
    Pass(b, u"\t", u" ");
    static constexpr std::u16string_view kFold[][2] = {
        {u"<P", u"<p"},           {u"<Tr", u"<tr"},         {u"<TR", u"<tr"},
        {u"<Td", u"<td"},         {u"<TD", u"<td"},         {u"<Th", u"<th"},
        {u"<TH", u"<th"},         {u"<Table", u"<table"},   {u"<TABLE", u"<table"},
        {u"</P", u"</p"},         {u"</Tr", u"</tr"},       {u"</TR", u"</tr"},
        {u"</Td", u"</td"},       {u"</TD", u"</td"},       {u"</Th", u"</th"},
        {u"</TH", u"</th"},       {u"</Table", u"</table"}, {u"</TABLE", u"</table"},
    };
    for (const auto& f : kFold) {
        Pass(b, f[0], f[1]);
    }
    Pass(b, u"<tr", u"<br><tr");
    Pass(b, u"</p></td>", u"</td>");
    Pass(b, u"<td", u" <td");
    Pass(b, u"<th", u" <th");
    for (const std::u16string_view open :
         {u"<table", u"<thead", u"<tbody", u"<tr", u"<th", u"<td", u"</table", u"</thead",
          u"</tbody", u"</tr", u"</th", u"</td"}) {
        b = RemoveTag(std::move(b), open, u">");
    }
    Pass(b, u"</p", u"<br></p");
    b = RemoveTag(std::move(b), u"<p", u">");
    b = RemoveTag(std::move(b), u"</p", u">");
    return b;
}

bool LooksLikeHtml(const std::u16string& body) {
    const std::u16string lower = txt::ToLower(body);
    const std::size_t open = lower.find(u"<html");
    return open != npos && lower.find(u"</html>", open) != npos;
}

// Calendar fields printed with the date order's formats; empty without a date.
struct DateLines {
    std::u16string dateTime;
    std::u16string date;
    std::u16string time;
};

DateLines FormatDate(const std::optional<txt::LocalTime>& fields, bool usDateOrder) {
    if (!fields) {
        return {};
    }
    txt::LocalTime f = *fields;
    if (f.year < 1900) {
        f = txt::ToLocal(0);
    }
    const std::u16string date =
        usDateOrder ? txt::Format(u"%0.2d/%0.2d/%0.4d", f.month, f.day, f.year)
                    : txt::Format(u"%0.2d.%0.2d.%0.4d", f.day, f.month, f.year);
    const std::u16string time = txt::Format(u"%0.2d:%0.2d:%0.2d", f.hour, f.minute, f.second);
    return {date + u" " + time, date, time};
}

void Collapse(std::u16string& s) {
    for (int round = 0; round < 2; ++round) {
        Pass(s, u"     ", u" ");
        Pass(s, u"    ", u" ");
        Pass(s, u"   ", u" ");
        Pass(s, u"  ", u" ");
        Pass(s, u"  ", u" ");
        Pass(s, u" \n", u"\n");
        Pass(s, u"\n ", u"\n");
        Pass(s, u"\n\n\n\n\n", u"\n\n");
        Pass(s, u"\n\n\n\n", u"\n\n");
        Pass(s, u"\n\n\n", u"\n\n");
        Pass(s, u"\n\n\n", u"\n\n");
    }
}

}  // namespace

std::u16string RemoveTag(std::u16string text, std::u16string_view open,
                         std::u16string_view close) {
    if (open.empty()) {
        return text;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = text.find(open, from);
        if (p == npos) {
            break;
        }
        const std::size_t e = text.find(close, p);
        if (e == npos) {
            break;
        }
        const std::u16string chunk = text.substr(p, e + close.size() - p);
        // No chunk starts before p (none of them did), so the removal can start there.
        EraseAllFrom(text, p, chunk);
        // A removal can join text into a new opening part that starts a little before p.
        from = p >= open.size() - 1 ? p - (open.size() - 1) : 0;
    }
    return text;
}

std::u16string BuildMessageText(const CAppState& state, const mailkit::Email* email,
                                std::u16string_view relativeEml) {
    if (email == nullptr) {
        return {};
    }
    std::u16string body = email->Body();
    bool html = LooksLikeHtml(body) || email->HasHtmlBody();
    if (html) {
        mailkit::HtmlToTextOptions options;
        options.wrapWidth = kHtmlWrapWidth;
        body = txt::Trim(mailkit::HtmlToText(FlattenHtml(std::move(body)), options));
        if (body.empty()) {
            body = email->GetPlainTextBody();
            html = false;
        }
    } else {
        Pass(body, u"\r\n", u"\n");
    }

    const std::u16string address = email->FromAddress();
    const std::size_t at = address.find(u'@');
    const std::u16string domain = at == npos ? address : address.substr(at + 1);
    std::optional<txt::LocalTime> local;
    std::optional<txt::LocalTime> utc;
    if (const auto dt = email->GetDt()) {
        local = dt->ToLocalFields();
        utc = dt->ToUtcFields();
    }
    const DateLines l = FormatDate(local, state.usDateOrder);
    const DateLines u = FormatDate(utc, state.usDateOrder);
    const std::u16string eml(relativeEml);

    std::u16string text;
    text.reserve(body.size() + 2048);
    const auto line = [&text](std::u16string_view key, std::u16string_view value) {
        text += key;
        text += value;
        text += u'\n';
    };
    line(u"Header-From-Line: ", email->GetHeaderField("From"));
    line(u"Header-From-Name: ", email->FromName());
    line(u"Header-From-Address: ", address);
    line(u"Header-From-Domain: ", domain);
    line(u"Header-To-Line: ", email->GetHeaderField("TO"));
    line(u"Header-CC-Line: ", email->GetHeaderField("CC"));
    line(u"Header-Reply-To: ", email->GetHeaderField("Reply-To"));
    line(u"Header-Date: ", l.dateTime);
    line(u"Header-Date-Date: ", l.date);
    line(u"Header-Date-Time: ", l.time);
    line(u"UTC-Header-Date: ", u.dateTime);
    line(u"UTC-Header-Date-Date: ", u.date);
    line(u"UTC-Header-Date-Time: ", u.time);
    line(u"Header-Subject: ", email->GetHeaderField("Subject"));
    line(u"Header-Message-ID: ", email->GetHeaderField("Message-ID"));
    line(u"Header-In-Reply-To: ", email->GetHeaderField("In-Reply-To"));
    line(u"Header-X-Mailer: ", email->GetHeaderField("X-Mailer"));
    text += html ? u"Body-Source-Format: HTML\n" : u"Body-Source-Format: TEXT\n";
    line(u"EML-Folder-Path: ", eml);
    line(u"EML-Save-Path: ", eml.empty() ? eml : state.emlFolder + eml);
    text += u"\nFULL-MESSAGE-START\n\n";
    text += body;
    text += u"\n\nFULL-MESSAGE-END\n";

    Pass(text, u"\r\n", u"\n");
    Pass(text, u"\t", u" ");
    Collapse(text);
    return txt::Trim(text);
}
