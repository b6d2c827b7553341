/*
 * Parses a raw message with GMime and fills a ParsedEmail. ParseMime checks the size cap and feeds
 * the source, or only its header block, to a GMime parser. Extract then collects the header list,
 * the first Subject, From and To, and the date. Unless only headers were asked for, it also walks
 * the MIME tree with BodyWalker to pick out the bodies and attachments. Header values and
 * parameters go through the encoded-word and RFC 2231 helpers, and part contents through
 * DecodedContent and DecodeCharset.
 */
#include <algorithm>
#include <cstring>

#include "platform/mailkit/encoded_words.h"
#include "platform/mailkit/gmime_support.h"
#include "platform/mailkit/mime_base64.h"
#include "platform/mailkit/mime_charset.h"
#include "platform/mailkit/mime_parameters.h"
#include "platform/mailkit/mime_parsed_email.h"
#include "platform/mailkit/quoted_printable.h"
#include "platform/text/utf.h"

namespace mailkit::detail {

namespace {

// A null pointer gives an empty string.
std::u16string Utf16(const char* utf8) {
    return utf8 != nullptr ? txt::FromUtf8(utf8) : std::u16string();
}

std::string AsciiLower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Only `a` is lowercased, so `b` must already be lowercase. A null `a` never matches.
bool EqualsNoCase(const char* a, std::string_view b) {
    return a != nullptr && AsciiLower(a) == b;
}

// End of the header block: the offset after its terminating empty line, or the whole text.
std::size_t HeaderBlockEnd(std::string_view s) {
    // Both LF and CRLF line ends are accepted. In "A: 1\r\n\r\nbody" the blank line's newline is
    // at 7, so 8 is returned and the body starts there. If there is no blank line, the whole text
    // counts as headers.
    std::size_t lineStart = 0;
    while (lineStart < s.size()) {
        const std::size_t nl = s.find('\n', lineStart);
        if (nl == std::string_view::npos) {
            return s.size();
        }
        const std::string_view line = s.substr(lineStart, nl - lineStart);
        if (line.empty() || line == "\r") {
            return nl + 1;
        }
        lineStart = nl + 1;
    }
    return s.size();
}

std::string StreamBytes(GMimeStream* stream) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // A missing or empty byte array gives an empty string.
    if (array == nullptr || array->len == 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// Transfer-decoded content of a leaf part. Base64 is decoded here: GMime drops the last
// group when its padding is missing. Quoted-printable is decoded here as GMime decodes it,
// in one pass over the part's bytes.
std::string DecodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) {
        return {};
    }
    GObjectPtr<GMimeStream> mem(g_mime_stream_mem_new());
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
        encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
        // The raw stream is rewound before copying in case it has already been read. Any stream
        // failure gives empty content, not an error.
        GMimeStream* raw = g_mime_data_wrapper_get_stream(content);
        if (raw == nullptr || g_mime_stream_reset(raw) < 0 ||
            g_mime_stream_write_to_stream(raw, mem.get()) < 0) {
            return {};
        }
        const std::string bytes = StreamBytes(mem.get());
        return encoding == GMIME_CONTENT_ENCODING_BASE64 ? DecodeBase64Lenient(bytes)
                                                         : QuotedPrintableDecodePart(bytes);
    }
    if (g_mime_data_wrapper_write_to_stream(content, mem.get()) < 0) {
        return {};
    }
    return StreamBytes(mem.get());
}

struct FormatOptionsFree {
    void operator()(GMimeFormatOptions* p) const { g_mime_format_options_free(p); }
};

// An attached message, written back as it was parsed, with CR LF line ends.
std::string MessageBytes(GMimeMessagePart* part) {
    GMimeMessage* message = g_mime_message_part_get_message(part);
    if (message == nullptr) {
        return {};
    }
    // The unique_ptr frees the format options on every return path.
    const std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> format(
        g_mime_format_options_new());
    g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> mem(g_mime_stream_mem_new());
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message), format.get(), mem.get()) < 0) {
        return {};
    }
    return StreamBytes(mem.get());
}

std::string MimeType(GMimeObject* object) {
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    // A part without a content type counts as text/plain. The result is lowercased so that callers
    // can compare it with lowercase literals.
    if (ct == nullptr) {
        return "text/plain";
    }
    const GCharPtr type(g_mime_content_type_get_mime_type(ct));
    return AsciiLower(type ? type.get() : "text/plain");
}

// The last path component, so that a name cannot point into other folders.
std::u16string BaseName(std::u16string name) {
    // Both "/" and "\" count as separators, so "..\dir/a.txt" gives "a.txt". A bare "." or ".."
    // becomes empty.
    const std::size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos) {
        name.erase(0, slash + 1);
    }
    if (name == u"." || name == u"..") {
        name.clear();
    }
    return name;
}

// The raw value of the first header field of that name; none when the object has none.
const char* RawField(GMimeObject* object, std::string_view name) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    const int n = list != nullptr ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < n; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        if (EqualsNoCase(g_mime_header_get_name(h), name)) {
            return g_mime_header_get_raw_value(h);
        }
    }
    return nullptr;
}

// The disposition's file name, else the content type's name.
std::u16string FileName(GMimeObject* object) {
    std::optional<std::u16string> name;
    // Raw values are passed so that HeaderParameter sees RFC 2231 sections as they were written.
    if (const char* disposition = RawField(object, "content-disposition")) {
        name = HeaderParameter(disposition, "filename");
    }
    if (!name) {
        if (const char* type = RawField(object, "content-type")) {
            name = HeaderParameter(type, "name");
        }
    }
    // If neither field has a name, the result is an empty string.
    return BaseName(name.value_or(u""));
}

MimeMailbox Mailbox(InternetAddress* address) {
    MimeMailbox box;
    box.name = Utf16(internet_address_get_name(address));
    box.address = Utf16(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    // FALSE asks GMime for the display form without RFC 2047 encoding.
    const GCharPtr display(internet_address_to_string(address, nullptr, FALSE));
    box.display = Utf16(display.get());
    return box;
}

// Mailboxes of an address list in order, groups flattened.
void AppendMailboxes(InternetAddressList* list, std::vector<MimeMailbox>& out) {
    if (list == nullptr) {
        return;
    }
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        // Groups are flattened recursively. An address that is neither a mailbox nor a group is
        // skipped.
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            out.push_back(Mailbox(address));
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            AppendMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                            out);
        }
    }
}

// Top-level header fields of the message and of its MIME part, in source order.
std::vector<MimeHeader> Headers(GMimeMessage* message) {
    struct Entry {
        gint64 offset;
        std::size_t order;
        MimeHeader header;
    };
    std::vector<Entry> entries;
    auto collect = [&](GMimeObject* object) {
        if (object == nullptr) {
            return;
        }
        GMimeHeaderList* list = g_mime_object_get_header_list(object);
        const int n = list != nullptr ? g_mime_header_list_get_count(list) : 0;
        for (int i = 0; i < n; ++i) {
            GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
            const char* name = g_mime_header_get_raw_name(h);
            const char* raw = g_mime_header_get_raw_value(h);
            // Encoded words are decoded word by word; other values as GMime gives them.
            std::u16string value = raw != nullptr && std::strstr(raw, "=?") != nullptr
                                       ? DecodeHeaderText(raw)
                                       : Utf16(g_mime_header_get_value(h));
            // Each entry records GMime's source offset and its collection order. The message's
            // fields are collected before the MIME part's. The sort then interleaves the two lists
            // by offset, and equal offsets keep collection order.
            entries.push_back({g_mime_header_get_offset(h), entries.size(),
                               MimeHeader{name != nullptr ? name : "", std::move(value)}});
        }
    };
    collect(GMIME_OBJECT(message));
    collect(g_mime_message_get_mime_part(message));
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });
    std::vector<MimeHeader> out;
    out.reserve(entries.size());
    for (auto& e : entries) {
        out.push_back(std::move(e.header));
    }
    return out;
}

// Walks the MIME tree: the first text/plain and text/html parts that are neither marked
// as attachment nor named are the bodies; inline parts of a multipart/related are the
// HTML body's resources; every other leaf part, and every attached message, is an
// attachment.
class BodyWalker {
  public:
    BodyWalker(ParsedEmail& out, const MimeLimits& limits) : out_(out), limits_(limits) {}

    void Walk(GMimeObject* root) {
        struct Item {
            GMimeObject* object;
            std::size_t depth;
            bool inRelated;
        };
        // Depth first, in MIME order.
        std::vector<Item> stack{{root, 0, false}};
        while (!stack.empty()) {
            const Item item = stack.back();
            stack.pop_back();
            // Every popped object counts, multiparts and the root included, and passing the cap
            // ends the whole walk. With MimeParts() at 3 and a root multipart of three leaves, the
            // root and the first two leaves are seen but the third is not.
            if (++parts_ > limits_.MimeParts()) {
                return;
            }
            if (GMIME_IS_MULTIPART(item.object)) {
                // A multipart at the nesting cap is not opened, so none of its descendants are
                // visited. The root is at depth 0.
                if (item.depth >= limits_.NestingDepth()) {
                    continue;
                }
                GMimeMultipart* multi = GMIME_MULTIPART(item.object);
                // The related flag reaches only direct children. A multipart nested inside
                // multipart/related passes on its own type instead.
                const bool related = MimeType(item.object) == "multipart/related";
                for (int i = g_mime_multipart_get_count(multi) - 1; i >= 0; --i) {
                    stack.push_back({g_mime_multipart_get_part(multi, i), item.depth + 1, related});
                }
            } else if (GMIME_IS_MESSAGE_PART(item.object)) {
                // An attached message is stored whole as one attachment and is not walked into.
                AddAttachment(item.object, MessageBytes(GMIME_MESSAGE_PART(item.object)));
            } else if (GMIME_IS_PART(item.object)) {
                // Objects of any other kind are passed over.
                Leaf(GMIME_PART(item.object), item.object == root, item.inRelated);
            }
        }
    }

  private:
    void Leaf(GMimePart* part, bool isRoot, bool inRelated) {
        GMimeObject* object = GMIME_OBJECT(part);
        const bool markedAttachment =
            EqualsNoCase(g_mime_object_get_disposition(object), "attachment");
        const std::string type = MimeType(object);
        const bool named = g_mime_part_get_filename(part) != nullptr;
        // A named part can still be a body when it is the root. A disposition of attachment always
        // rules it out.
        if (!markedAttachment && (!named || isRoot)) {
            std::optional<std::u16string>* body = nullptr;
            if (type == "text/plain") {
                body = &out_.plainBody;
            } else if (type == "text/html") {
                body = &out_.htmlBody;
            }
            // The first eligible part of each text type becomes the body. A later one is dropped,
            // not kept as an attachment.
            if (body != nullptr && !body->has_value()) {
                const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
                *body = DecodeCharset(DecodedContent(part), charset != nullptr ? charset : "");
                return;
            }
            if (body != nullptr) {
                return;  // a further text fragment of the body
            }
        }
        // Parts reach this point when they are not text/plain or text/html, or are named or marked
        // as attachments. Inside multipart/related, any of these not marked attachment is left out
        // as a resource of the HTML body.
        if (inRelated && !markedAttachment) {
            return;
        }
        AddAttachment(object, DecodedContent(part));
    }

    void AddAttachment(GMimeObject* object, std::string data) {
        MimeAttachment a;
        // The file name is empty when neither Content-Disposition nor Content-Type gives one.
        a.fileName = FileName(object);
        a.contentType = txt::FromUtf8(MimeType(object));
        a.data = std::move(data);
        out_.attachments.push_back(std::move(a));
    }

    // These are references, so the ParsedEmail and the limits must outlive the walker. Extract
    // only uses it as a temporary.
    ParsedEmail& out_;
    const MimeLimits& limits_;
    std::size_t parts_ = 0;
};

// The mailboxes of the first field of that name; a message with several uses the first.
std::vector<MimeMailbox> FirstFieldMailboxes(GMimeMessage* message, std::string_view name) {
    std::vector<MimeMailbox> out;
    // Only the first field is read, unfolded and parsed; any later From or To fields are ignored.
    const char* raw = RawField(GMIME_OBJECT(message), name);
    if (raw == nullptr) {
        return out;
    }
    const GCharPtr unfolded(g_mime_utils_header_unfold(raw));
    if (!unfolded) {
        return out;
    }
    const std::string joined = JoinEncodedWords(unfolded.get());
    GObjectPtr<InternetAddressList> list(
        internet_address_list_parse(GMimeParserOptionsForMail(), joined.c_str()));
    AppendMailboxes(list.get(), out);
    return out;
}

void Extract(GMimeMessage* message, bool headerOnly, const MimeLimits& limits, ParsedEmail& out) {
    out.headers = Headers(message);
    // One subject, sender and recipient list per message: those of the first field.
    for (const auto& h : out.headers) {
        // The subject comes from the already decoded header list, matched without regard to case.
        if (EqualsNoCase(h.name.c_str(), "subject")) {
            out.subject = h.value;
            break;
        }
    }
    std::vector<MimeMailbox> from = FirstFieldMailboxes(message, "from");
    if (!from.empty()) {
        out.from = std::move(from.front());
    }
    out.to = FirstFieldMailboxes(message, "to");
    // This is the Date as GMime parsed it, stored as Unix seconds. Without a usable Date the field
    // stays empty.
    if (GDateTime* date = g_mime_message_get_date(message)) {
        out.date = g_date_time_to_unix(date);
    }
    // In header-only mode the parser saw only the header block, so the walk is skipped.
    if (!headerOnly) {
        if (GMimeObject* root = g_mime_message_get_mime_part(message)) {
            BodyWalker(out, limits).Walk(root);
        }
    }
}

}  // namespace

std::optional<ParsedEmail> ParseMime(std::string source, bool headerOnly, const MimeLimits& limits,
                                     std::string* error) {
    // The size cap is the only failure. With the default limit the message reads "message larger
    // than 268435456 bytes". `error` may be null.
    if (source.size() > limits.MessageBytes()) {
        if (error != nullptr) {
            *error = "message larger than " + std::to_string(limits.MessageBytes()) + " bytes";
        }
        return std::nullopt;
    }
    GMimeParserOptions* options = GMimeParserOptionsForMail();
    ParsedEmail parsed;
    parsed.headerOnly = headerOnly;
    {
        // In header-only mode the stream covers just the header block, so the body is never
        // parsed.
        const std::size_t length = headerOnly ? HeaderBlockEnd(source) : source.size();
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(source.data(), length));
        GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
        // Input without any header field gives no message; it keeps empty fields.
        GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
        if (message) {
            Extract(message.get(), headerOnly, limits, parsed);
        }
    }
    // The block above ends the GMime objects' lifetimes before `source` is moved into the result.
    parsed.source = std::move(source);
    return parsed;
}

}  // namespace mailkit::detail
