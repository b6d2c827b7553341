#include "extract/field_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "extract/secret_mask.h"
#include "extract/value_extraction.h"
#include "extract/value_normalisation.h"
#include "platform/mailkit/eml_file.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

constexpr std::size_t kMaxNameBytes = 200;  // UTF-8 bytes of a saved attachment's name
constexpr std::size_t kMaxExtension = 16;
constexpr int kStampAttempts = 1000;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;

std::int64_t NowMilliseconds() {
    const auto now = std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

// Local wall-clock time `ms` (milliseconds since 1970, UTC) in 100 ns units since 1601,
// millisecond resolution, as "%X%X" of its low and then its high 32 bits.
std::u16string StampName(std::int64_t ms) {
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    const std::int64_t localSecs = static_cast<std::int64_t>(timegm(&local));
    const std::uint64_t fileTime =
        static_cast<std::uint64_t>(((localSecs + kFileTimeEpochOffset) * 1000 + ms % 1000) * 10000);
    return txt::Format(u"%X%X", static_cast<std::uint32_t>(fileTime & 0xFFFFFFFFU),
                       static_cast<std::uint32_t>(fileTime >> 32));
}

std::u16string DayName() {
    return txt::FormatLocal(txt::Now(), "%Y-%m-%d");
}

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

void RemoveMarkers(std::u16string& v) {
    if (txt::Find(v, u'[') == std::u16string::npos) {
        return;  // every marker starts with "["
    }
    for (const std::u16string_view m :
         {kLabelStartMarker, kLabelEndMarker, kValueStartMarker, kValueEndMarker}) {
        txt::Replace(v, m, u"");
    }
}

// The folder of one insert attempt's saved attachments, made on first use. It is
// always a new folder, so no earlier file is ever overwritten: a stamp that is taken
// gives way to the next millisecond's. The day folder above it is made once per session
// (`madeDay` remembers it) and again when it has gone since.
class AttachmentFolder {
  public:
    AttachmentFolder(std::u16string base, std::u16string& madeDay)
        : base_(std::move(base)), madeDay_(madeDay) {
        if (!base_.empty() && base_.back() != u'/') {
            base_ += u'/';
        }
    }

    // The folder ending with "/"; on a creation error the path it would have had.
    const std::u16string& Get() {
        if (!made_) {
            Make();
        }
        return folder_;
    }

  private:
    void Make() {
        made_ = true;
        const std::u16string day = base_ + DayName() + u"/";
        bool dayMade = false;
        if (madeDay_ != day) {
            ::mkdir(txt::ToUtf8(day).c_str(), 0700);
            madeDay_ = day;
            dayMade = true;
        }
        std::int64_t ms = NowMilliseconds();
        for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
            folder_ = day + StampName(ms) + u"/";
            if (::mkdir(txt::ToUtf8(folder_).c_str(), 0700) == 0) {
                return;
            }
            if (errno == ENOENT && !dayMade) {
                // The day folder remembered has gone: made again, once.
                ::mkdir(txt::ToUtf8(day).c_str(), 0700);
                dayMade = true;
                --attempt;
                continue;
            }
            if (errno != EEXIST) {
                break;
            }
            ++ms;
        }
        madeDay_.clear();
    }

    std::u16string base_;
    std::u16string& madeDay_;
    std::u16string folder_;
    bool made_ = false;
};

ParamBuffer TextBuffer(std::u16string text) {
    ParamBuffer b;
    b.kind = ParamBuffer::Kind::Text;
    b.text = std::move(text);
    return b;
}

}  // namespace

bool BuildFieldValues(DBFieldsContext& ctx, CAppState& state) {
    // The stamp folder is made on first use and retried on a collision, so no wait here.
    AttachmentFolder folder(ctx.attachmentBaseFolder, ctx.madeDayFolder);
    // Saved path per slot within this attempt: a slot asked for twice is written once.
    std::array<std::u16string, srcmode::kSlotCount> saved;
    ctx.savedFolder.clear();
    ctx.savedFiles.clear();

    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        const std::int32_t mode = ctx.SMODE[i];
        std::u16string v = i < ctx.values.size() ? ctx.values[i] : std::u16string();
        if (v.empty()) {
            v = ctx.SDEFA[i];
        }
        if (const int k = srcmode::SlotOf(mode, srcmode::kAttachmentName)) {
            v = ctx.attachments[static_cast<std::size_t>(k - 1)].fileName;
        } else if (const int f = srcmode::SlotOf(mode, srcmode::kAttachmentFile)) {
            const auto slot = static_cast<std::size_t>(f - 1);
            if (ctx.attachments[slot].size >= 1) {
                if (saved[slot].empty()) {
                    const std::u16string path = folder.Get() + txt::Format(u"%0.2d-", f) +
                                                SafeAttachmentName(ctx.attachments[slot].fileName);
                    ctx.savedFolder = folder.Get();
                    if (!SaveAttachmentFile(mode, ctx, path, state)) {
                        DiscardSavedAttachments(ctx);
                        return false;
                    }
                    saved[slot] = path;
                    ctx.savedFiles.push_back(path);
                }
                v = saved[slot];
            }
        } else if (const int s = srcmode::SlotOf(mode, srcmode::kAttachmentSize)) {
            v = txt::Format(u"%ld", ctx.attachments[static_cast<std::size_t>(s - 1)].size);
        } else if (const int t = srcmode::SlotOf(mode, srcmode::kAttachmentType)) {
            v = ctx.attachments[static_cast<std::size_t>(t - 1)].contentType;
        }
        RemoveMarkers(v);
        v = txt::Trim(v);
        v = NormalizeForSqlType(ctx.TSQLT[i], v);
        if (txt::Trim(v).empty()) {
            v.clear();
        }

        if (srcmode::IsTextMode(mode) || mode == srcmode::kProcessingTime) {
            txt::Replace(v, u"\n", u"\r\n");
            ctx.paramBuffers.push_back(TextBuffer(std::move(v)));
        } else if (mode == srcmode::kMimeText) {
            ctx.paramBuffers.push_back(TextBuffer(ctx.mimeText));
        } else if (mode == srcmode::kBody) {
            ctx.paramBuffers.push_back(TextBuffer(ctx.body));
        } else if (mode == srcmode::kMimeBytes) {
            ParamBuffer b;
            b.kind = ParamBuffer::Kind::Bytes;
            b.bytes = ctx.mimeBytes;
            b.size = ctx.mimeBytes.size();
            b.bytes.append(10, '\0');
            ctx.paramBuffers.push_back(std::move(b));
        } else if (srcmode::SlotOf(mode, srcmode::kAttachmentBytes) != 0) {
            ctx.paramBuffers.emplace_back();
        } else {
            // Attachment name, path, size and type; a mode the program never writes binds
            // its value (the default value) the same way.
            ctx.paramBuffers.push_back(TextBuffer(std::move(v)));
        }
    }
    return true;
}

void FreeFieldValues(DBFieldsContext& ctx) {
    ctx.paramBuffers.clear();
}

void DiscardSavedAttachments(DBFieldsContext& ctx) {
    for (const std::u16string& file : ctx.savedFiles) {
        ::unlink(txt::ToUtf8(file).c_str());
    }
    if (!ctx.savedFolder.empty()) {
        // The stamp folder, then its day folder, each only when nothing else is in it.
        std::filesystem::path stamp(txt::ToUtf8(ctx.savedFolder));
        if (!stamp.has_filename()) {
            stamp = stamp.parent_path();
        }
        if (::rmdir(stamp.c_str()) == 0 && ::rmdir(stamp.parent_path().c_str()) == 0) {
            ctx.madeDayFolder.clear();
        }
    }
    ctx.savedFiles.clear();
    ctx.savedFolder.clear();
}

bool SaveAttachmentFile(std::int32_t mode, DBFieldsContext& ctx, const std::u16string& path,
                        CAppState& state) {
    const int k = srcmode::SlotOf(mode, srcmode::kAttachmentFile);
    bool ok = false;
    if (k != 0) {
        const AttachmentSlot& slot = ctx.attachments[static_cast<std::size_t>(k - 1)];
        ok = mailkit::WriteNewFile(std::filesystem::path(txt::ToUtf8(path)), slot.bytes);
    }
    if (!ok) {
        WriteMaskedLog(state, UiText(1453) + u" " + path);
    }
    return ok;
}

std::u16string SafeAttachmentName(std::u16string_view name) {
    const std::size_t sep = name.find_last_of(u"/\\");
    std::u16string_view last = sep == std::u16string_view::npos ? name : name.substr(sep + 1);
    std::u16string out;
    for (const char16_t c : last) {
        if (!IsControl(c)) {
            out += c;
        }
    }
    out = txt::Trim(out);
    const std::size_t firstNonDot = out.find_first_not_of(u'.');
    out.erase(0, firstNonDot == std::u16string::npos ? out.size() : firstNonDot);
    out = txt::Trim(out);
    if (out.empty()) {
        return u"attachment";
    }
    if (txt::ToUtf8(out).size() <= kMaxNameBytes) {
        return out;
    }
    std::u16string ext;
    const std::size_t dot = out.rfind(u'.');
    if (dot != std::u16string::npos && out.size() - dot <= kMaxExtension) {
        ext = out.substr(dot);
        out.resize(dot);
    }
    while (!out.empty() && txt::ToUtf8(out + ext).size() > kMaxNameBytes) {
        out.pop_back();
        // Never leave half of a surrogate pair.
        if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
            out.pop_back();
        }
    }
    return out.empty() ? u"attachment" + ext : out + ext;
}
