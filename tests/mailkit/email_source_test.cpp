/*
 * Checks how mailkit::Email handles raw MIME source: malformed input is still accepted and kept
 * byte for byte, the limits on nesting depth and message size are applied, and SaveEml writes an
 * exact copy under strict file rules. Each test builds the source in memory, parses it with
 * FromMime (or FromHeaders), then inspects the accessors or the saved file. File-system tests work
 * inside a fixtures::TempDir. The failed-write test runs SaveEml in a forked child, so its
 * file-size limit applies to the child alone.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "mime_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using mailkit_test::Crlf;

// Builds a message nested `levels` multipart levels deep. Each level adds a Content-Type with
// boundary b<i> and opens one part with --b<i>, and that part's headers are the next level. No
// closing delimiter is written. For levels 2 the parts use b0 and then b1, and the innermost part
// is text/plain holding "innermost\r\n".
std::string DeepMultipart(int levels) {
    std::string s = "Subject: deep\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < levels; ++i) {
        s += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
             std::to_string(i) + "\r\n";
    }
    return s + "Content-Type: text/plain\r\n\r\ninnermost\r\n";
}

// Every case must still produce an Email whose source equals the input, and every accessor must be
// callable on it; the values the accessors return are not checked.
TEST(EmailSource, MalformedInputIsParsedAsFarAsItGoes) {
    struct Case {
        const char* name;
        std::string mime;
    };
    // The NUL case is built with an explicit length so that its embedded NULs stay in the string,
    // which a plain literal would cut at the first one.
    const Case cases[] = {
        {"empty", ""},
        {"no header field", "garbage without a colon\r\n\r\nbody"},
        {"only a body", "\r\nbody only"},
        {"NUL bytes and bare CR", std::string("Subject: a\0b\r\n\r\nx\0y\rz", 22)},
        {"multipart without boundary", Crlf("Content-Type: multipart/mixed\n\nbody\n")},
        {"unterminated multipart",
         Crlf("Content-Type: multipart/mixed; boundary=z\n\n--z\nContent-Type: text/html\n\n<b>x")},
        {"boundary never met", Crlf("Content-Type: multipart/alternative; boundary=q\n\ntext\n")},
        {"broken base64 and QP",
         Crlf("Content-Type: multipart/mixed; boundary=z\n\n"
              "--z\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n@@@!!!==x\n"
              "--z\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n=Z=\n"
              "--z\nContent-Type: image/png\nContent-Transfer-Encoding: "
              "x-unknown\n\n\x01\n--z--\n")},
        {"broken encoded words and parameters",
         Crlf("Subject: =?utf-8?B?!!!?= =?x-none?Q?a?= =?utf-8?Q?unterminated\n"
              "From: \"unclosed <a@\n"
              "To: ,,,<>,@,\"\"\n"
              "Date: Feb 30 2022 25:61:61 +9999\n"
              "Content-Type: text/plain; charset=\"; name*0*=''%\n\nx\n")},
        {"very long header line", "Subject: " + std::string(200000, 'x') + "\r\n\r\nb"},
        {"deep nesting", DeepMultipart(5000)},
        {"message/rfc822 without a message", Crlf("Content-Type: message/rfc822\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto email = mailkit::Email::FromMime(c.mime);
        ASSERT_TRUE(email.has_value());
        // GetMime must return the input exactly, embedded NULs and bare CRs included, even where
        // parsing gave up early.
        EXPECT_EQ(email->GetMime(), c.mime);
        // Every accessor answers.
        (void)email->Subject();
        (void)email->From();
        (void)email->GetTo(0);
        (void)email->GetDt();
        (void)email->Body();
        // NumAttachments bounds the loop, so for an email without attachments neither attachment
        // accessor is called.
        for (int i = 0; i < email->NumAttachments(); ++i) {
            (void)email->GetAttachmentData(i);
            (void)email->GetAttachmentFilename(i);
        }
    }
}

// With maxNestingDepth 5, four multipart levels still reach the text leaf. Six levels go past the
// limit, so the deeper parts are not parsed: FromMime still succeeds but the plain-text body is
// empty.
TEST(EmailSource, NestingBeyondTheLimitIsNotFollowed) {
    mailkit::MimeLimits limits;
    limits.maxNestingDepth = 5;
    const auto shallow = mailkit::Email::FromMime(DeepMultipart(4), limits);
    const auto deep = mailkit::Email::FromMime(DeepMultipart(6), limits);
    ASSERT_TRUE(shallow && deep);
    EXPECT_EQ(shallow->GetPlainTextBody(), u"innermost\r\n");
    EXPECT_EQ(deep->GetPlainTextBody(), u"");
}

TEST(EmailSource, MessageAboveTheSizeLimitIsRefused) {
    mailkit::MimeLimits limits;
    limits.maxMessageBytes = 100;
    // The header part is 14 bytes, as the assert below confirms, so 86 body bytes reach the
    // 100-byte limit exactly.
    const std::string fits = Crlf("Subject: s\n\n") + std::string(86, 'x');
    ASSERT_EQ(fits.size(), 100u);
    EXPECT_TRUE(mailkit::Email::FromMime(fits, limits).has_value());
    std::string error;
    // One byte over the limit fails, and the error text must name the limit's value. FromHeaders
    // applies the same size check.
    EXPECT_FALSE(mailkit::Email::FromMime(fits + "x", limits, &error).has_value());
    EXPECT_NE(error.find("100"), std::string::npos);
    EXPECT_FALSE(mailkit::Email::FromHeaders(fits + "x", limits).has_value());
}

TEST(EmailSource, SourceTextAndSavedCopyAreExact) {
    // Mixes a bare LF with a CRLF; neither may be normalised, either in GetMime or in the saved
    // copy.
    const std::string utf8 = "Subject: \xC3\xA4\n\nbare LF \xE2\x82\xAC\r\nCRLF";
    // The explicit length 19 keeps the NUL that comes before "tail".
    const std::string latin = std::string("Subject: \xE4\r\n\r\n\0tail", 19);
    for (const auto& mime : {utf8, latin}) {
        const auto email = mailkit::Email::FromMime(mime);
        ASSERT_TRUE(email.has_value());
        EXPECT_EQ(email->GetMime(), mime);
        fixtures::TempDir dir;
        const auto file = dir.path() / "copy.eml";
        std::string error;
        ASSERT_TRUE(email->SaveEml(file, &error)) << error;
        EXPECT_EQ(fixtures::ReadFileBytes(file), mime);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The saved copy must be readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Valid UTF-8 is decoded as UTF-8. For the other source, the expected value maps each byte to
    // the code point of the same value and keeps the NUL.
    EXPECT_EQ(mailkit::Email::FromMime(utf8)->GetMimeText(), u"Subject: ä\n\nbare LF €\r\nCRLF");
    EXPECT_EQ(mailkit::Email::FromMime(latin)->GetMimeText(),
              std::u16string(u"Subject: \u00E4\r\n\r\n\0tail", 19));
}

// SaveEml only ever creates a new file. An existing file is left untouched and an error is
// reported; a symbolic link is refused even when its target does not exist; a missing parent
// directory fails.
TEST(EmailSource, SaveEmlNeverReplacesOrFollows) {
    fixtures::TempDir dir;
    const auto email = mailkit::Email::FromMime(Crlf("Subject: new\n\nnew body\n"));
    ASSERT_TRUE(email.has_value());

    const auto existing = dir.path() / "existing.eml";
    fixtures::WriteFileBytes(existing, "old");
    std::string error;
    EXPECT_FALSE(email->SaveEml(existing, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fixtures::ReadFileBytes(existing), "old");

    // A link, also a dangling one, is not followed.
    const auto target = dir.path() / "target";
    const auto link = dir.path() / "link.eml";
    // The link points at a path that does not exist yet, so writing through the link would create
    // target.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(email->SaveEml(link));
    EXPECT_FALSE(std::filesystem::exists(target));

    // The parent directory "missing" is never created, so SaveEml must fail instead of creating
    // it.
    EXPECT_FALSE(email->SaveEml(dir.path() / "missing" / "x.eml"));
}

TEST(EmailSource, FailedWriteLeavesNoFile) {
    // /dev/full is not a path we may create; a full disk is shown through a tiny file-size
    // limit instead: the write comes up short and the copy is removed.
    fixtures::TempDir dir;
    const auto file = dir.path() / "big.eml";
    const auto email = mailkit::Email::FromMime(Crlf("Subject: s\n\n") + std::string(1 << 20, 'x'));
    ASSERT_TRUE(email.has_value());
    // The file-size limit and the ignored signal are set in a forked child so they affect only
    // that process. The child reports through its exit code, 0 when SaveEml returned false, and
    // _exit skips the exit handlers it inherited from the test process.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 4096 bytes is far below the 1 MiB body. With SIGXFSZ ignored, going past the limit makes
        // the write fail instead of ending the process.
        struct rlimit limit {
            4096, 4096
        };
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(email->SaveEml(file) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal does not count as exited, so a crash in SaveEml fails the test
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    // An empty directory shows that no temporary file beside the target survived either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the temporary file was left";
}

}  // namespace
