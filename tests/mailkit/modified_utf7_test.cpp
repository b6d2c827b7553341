#include "platform/mailkit/modified_utf7.h"

#include <gtest/gtest.h>

namespace mailkit::imap {
namespace {

TEST(ModifiedUtf7, EncodesAndDecodesBothWays) {
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"INBOX", "INBOX"},
        {u"", ""},
        {u"Tom & Jerry", "Tom &- Jerry"},
        {u"Archiv Grüße", "Archiv Gr&APwA3w-e"},
        {u"日本語", "&ZeVnLIqe-"},
        {u"~peter/mail/台北/日本語", "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {u"\U0001F600", "&2D3eAA-"},  // a surrogate pair
        {u"a\tb", "a&AAk-b"},         // control characters are encoded too
        {u"&&", "&-&-"},
    };
    for (const auto& [name, encoded] : cases) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(EncodeMailboxName(name), encoded);
        EXPECT_EQ(DecodeMailboxName(encoded), std::optional<std::u16string>(name));
    }
}

TEST(ModifiedUtf7, RefusesWhatNoServerMaySend) {
    for (const char* bad : {
             "&ZeVnLIqe",   // no closing "-"
             "&AGE-",       // encodes "a", which must be written directly
             "&-&",         // "&" at the end
             "Gr\xC3\xBC",  // raw 8-bit
             "&Ze!-",       // not base64
             "&ZeV-",       // bits left over
         }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DecodeMailboxName(bad), std::nullopt);
    }
}

}  // namespace
}  // namespace mailkit::imap
