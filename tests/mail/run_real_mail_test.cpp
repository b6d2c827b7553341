// Mail as real programs write it, through a whole run into an SQLite target: encoded words
// split at base64 padding, two Subject fields, base64 without padding, RFC 2231 sections
// out of order, a DECIMAL column, and IMAP UIDs of 2^31 and above.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "core/texts/ui_text.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += txt::ToUtf8(txt::Format(u"%0.2x", static_cast<int>(digest[i])));
    }
    return hex;
}

// Base64 in lines of 76 characters with the "=" padding left off.
std::string UnpaddedBase64(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k <= n; ++k) {
            flat.push_back(kAlphabet[(v >> (18 - 6 * k)) & 63u]);
        }
    }
    std::string out;
    for (std::size_t i = 0; i < flat.size(); i += 76) {
        out += flat.substr(i, 76) + "\r\n";
    }
    return out;
}

std::string AttachmentBytes() {
    std::string data;
    for (int i = 0; i < 1001; ++i) {
        data.push_back(static_cast<char>((i * 131 + 7) % 256));
    }
    return data;
}

// "Jörg Müller" with the "ü" split across two words, the subject split at base64 padding,
// a second Subject that the connection's ignore list names, an unpadded body and an
// attachment of 1001 bytes whose name comes in RFC 2231 sections, section 1 first.
std::string InvoiceMail() {
    return "From: =?UTF-8?B?SsO2cmcgTcM=?= =?UTF-8?B?vGxsZXI=?= <joerg@example.de>\r\n"
           "To: Orders <orders@shop.example>\r\n"
           "Subject: =?UTF-8?B?T3JkZXI=?= =?UTF-8?B?IDQ3MTE=?=\r\n"
           "Subject: Newsletter\r\n"
           "Date: Tue, 01 Jun 2021 10:05:09 +0200\r\n"
           "Message-ID: <invoice-4711@example.de>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
           "\r\n"
           "--b\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n" +
           UnpaddedBase64("Total: 1.234,50 EUR\r\n") +
           "--b\r\n"
           "Content-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment;\r\n"
           " filename*1*=%C3%A4rz.pdf;\r\n"
           " filename*0*=UTF-8''Rechnung%20M\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n" +
           UnpaddedBase64(AttachmentBytes()) + "--b--\r\n";
}

class RunRealMail : public MailRunTest {
  protected:
    std::u16string InvoiceTarget(const std::string& name) {
        const std::u16string target = fixtures::SqliteConnectString(dir_->File(name));
        odbc::Connection db;
        db.Connect(target);
        db.Execute(
            u"CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, subject VARCHAR(100), "
            u"sender VARCHAR(100), file_name VARCHAR(100), file_size INTEGER, "
            u"file_path VARCHAR(255), amount DECIMAL(12,2))");
        return target;
    }

    runsetup::ConnectionSpec Invoices(int accountId, const std::u16string& target) {
        runsetup::ConnectionSpec c;
        c.accountId = accountId;
        c.connectString = target;
        c.table = u"orders";
        c.subject = u"Order";
        c.ignore = u"Newsletter";
        // The amount is stored as text here; the run's field sync finds the DECIMAL.
        c.fields = {{u"subject", u"Header-Subject:"}, {u"sender", u"Header-From-Name:"},
                    {u"file_name", u"", 3001},        {u"file_size", u"", 4001, 4, 10},
                    {u"file_path", u"", 3101},        {u"amount", u"Total:"}};
        return c;
    }
};

TEST_F(RunRealMail, DecodedValuesReachTheTarget) {
    const struct {
        const char* name;
        int serverType;
    } cases[] = {{"IMAP", runsetup::kImapTls}, {"POP3", runsetup::kPop3Tls}};
    int caseNo = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = NewMailbox();
        Server().DropMessage(box, InvoiceMail());
        const std::u16string target = InvoiceTarget("invoices" + std::to_string(++caseNo) + ".db");
        const int id = AddConnection(Invoices(AddAccount(box, c.serverType), target));

        Run(id);
        ASSERT_EQ(TargetCount(target), 1) << txt::ToUtf8(RunLogText());
        EXPECT_EQ(TargetColumn(target, u"subject")[0], u"Order 4711");
        EXPECT_EQ(TargetColumn(target, u"sender")[0], u"J\u00f6rg M\u00fcller");
        EXPECT_EQ(TargetColumn(target, u"file_name")[0], u"Rechnung M\u00e4rz.pdf");
        EXPECT_EQ(TargetColumn(target, u"file_size")[0], u"1001");
        EXPECT_EQ(TargetColumn(target, u"typeof(amount) || ' ' || amount")[0], u"real 1234.5");
        const std::u16string path = TargetColumn(target, u"file_path")[0];
        EXPECT_TRUE(txt::EndsWith(path, u"/01-Rechnung M\u00e4rz.pdf")) << txt::ToUtf8(path);
        const std::string saved = fixtures::ReadFileBytes(txt::ToUtf8(path));
        EXPECT_EQ(saved.size(), 1001u);
        EXPECT_EQ(Sha256(saved), Sha256(AttachmentBytes()));

        // The history row and the log line name the same sender and subject.
        EXPECT_EQ(ConfigCount(txt::Format(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d "
                                          u"AND SUBJECT = 'Order 4711' AND \"FROM\" = "
                                          u"'J\u00f6rg M\u00fcller <joerg@example.de>'",
                                          id)),
                  1);
        EXPECT_TRUE(txt::Contains(RunLogText(), u"J\u00f6rg M\u00fcller <joerg@example.de> " +
                                                    UiText(1430) + u" Order 4711 }"))
            << txt::ToUtf8(RunLogText());
    }
}

// UID 2147483653 written as a signed number reads 2147483643 once the minus sign is dropped.
TEST_F(RunRealMail, HighUidIsNotTakenForALowerOne) {
    const auto box = NewMailbox();
    Server().SetNextUid(box, 2147483653u);
    runsetup::MailOptions shortId;
    shortId.messageId = "<o301>";  // too short to decide alone: the UID decides
    Drop(box, 301, shortId);
    const std::u16string target = SqliteTarget();
    const int id = AddConnection(Orders(AddAccount(box, runsetup::kImapTls), target));
    {
        const auto lock = state_.configDatabase.Lock();
        odbc::Statement st(state_.configDatabase.connection());
        st.ExecDirect(
            txt::Format(u"INSERT INTO ZARVINDO_EML (CONID, ACCID, RECORDS, MUID, MSGID) "
                        u"VALUES (%d, 0, 1, '2147483643', 'o301')",
                        id));
    }

    Run(id);
    EXPECT_EQ(TargetColumn(target, u"order_no"), std::vector<std::u16string>{u"301"})
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(
        ConfigCount(txt::Format(
            u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d AND MUID = '2147483653'", id)),
        1);
    Run(id);
    EXPECT_EQ(TargetCount(target), 1);
}

}  // namespace
}  // namespace mailtest
