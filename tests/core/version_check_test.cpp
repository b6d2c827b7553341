/*
 * Tests the online version check in layers. ParseVersionText reads five numeric elements from a
 * version text, and IsNewerVersion compares them with the program's version. VersionFileUrl builds
 * the download address from an endpoint. OfferUpdate asks the user through a message-box interface
 * and opens an address, and FetchVersionInfo downloads and parses the file over HTTPS from a local
 * test server. The download tests use a test certificate authority made in a temporary folder;
 * they check that an unusable file sets every number to -1 while a failed download leaves the
 * caller's numbers as they were.
 */
#include "core/settings/version_check.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/texts/ui_text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/https_test_server.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using fixtures::HttpsTestServer;
using std::chrono::milliseconds;

// Mirrors the five VersionInfo fields so expected values can be written as one braced list.
struct Numbers {
    int v, m, b, r, y;
};

void ExpectNumbers(const VersionInfo& info, const Numbers& n) {
    EXPECT_EQ(info.v, n.v);
    EXPECT_EQ(info.m, n.m);
    EXPECT_EQ(info.b, n.b);
    EXPECT_EQ(info.r, n.r);
    EXPECT_EQ(info.y, n.y);
}

// What every field is expected to hold when the version text cannot be used.
constexpr Numbers kUnknown{-1, -1, -1, -1, -1};

TEST(VersionText, ParsesTheFiveElements) {
    // Element names are accepted in lower case, in any order, with other text and a leading byte
    // order mark around them. Values read leniently, so 'text' gives 0 and '12abc' gives 12, and
    // the first duplicate wins. A missing, empty, negative or unclosed element turns all five
    // fields into -1.
    struct Case {
        std::u16string text;
        Numbers out;
    } cases[] = {
        {u"<V>6</V><M>4</M><B>1</B><R>3</R><Y>2024</Y>", {6, 4, 1, 3, 2024}},
        {u"\uFEFFversion\r\n<y>2024</y> <b>1</b><r>3</r>\n<m>4</m>x<v>6</v>", {6, 4, 1, 3, 2024}},
        {u"<V> 7 </V><M>+0</M><B>12abc</B><R>0</R><Y>0</Y>", {7, 0, 12, 0, 0}},
        {u"<V>6</V><V>9</V><M>4</M><B>1</B><R>3</R><Y>2024</Y>", {6, 4, 1, 3, 2024}},
        {u"<V>text</V><M>4</M><B>1</B><R>3</R><Y>2024</Y>", {0, 4, 1, 3, 2024}},
        {u"<V>6</V><M>4</M><B>1</B><Y>2024</Y>", kUnknown},
        {u"<V></V><M>4</M><B>1</B><R>3</R><Y>2024</Y>", kUnknown},
        {u"<V>-1</V><M>4</M><B>1</B><R>3</R><Y>2024</Y>", kUnknown},
        {u"</V>6<V><M>4</M><B>1</B><R>3</R><Y>2024</Y>", kUnknown},
        {u"<V>6<M>4</M><B>1</B><R>3</R><Y>2024</Y>", kUnknown},
        {u"", kUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.text));
        ExpectNumbers(ParseVersionText(c.text), c.out);
    }
}

TEST(VersionText, NewerMeansAboveTheProgramsVersion) {
    // 6.4.1 counts as newer and 6.4.0 does not, so the program's own version lies between them. A
    // default VersionInfo or a negative field is not newer.
    struct Case {
        VersionInfo info;
        bool newer;
    } cases[] = {
        {{6, 4, 1, 3, 2024}, true},   {{6, 4, 0, 3, 2024}, false}, {{6, 3, 99, 1, 2020}, false},
        {{7, 0, 0, 1, 2025}, true},   {{6, 5, 0, 1, 2025}, true},  {{}, false},
        {{6, 4, -1, 1, 2025}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.info.v << "." << c.info.m << "." << c.info.b);
        EXPECT_EQ(IsNewerVersion(c.info), c.newer);
    }
}

TEST(VersionText, AddressIsTheEndpointWithTheFilePath) {
    // Only an https endpoint with a host and no blank gives an address. Trailing slashes are
    // dropped before the fixed file path is added, and the case of the scheme is kept. Every other
    // row gives an empty string.
    struct Case {
        std::u16string endpoint;
        std::string url;
    } cases[] = {
        {u"https://update.example", "https://update.example/download/online-update-QUIB.txt"},
        {u"https://127.0.0.1:8443//", "https://127.0.0.1:8443/download/online-update-QUIB.txt"},
        {u"HTTPS://h", "HTTPS://h/download/online-update-QUIB.txt"},
        {u"", ""},
        {u"http://update.example", ""},
        {u"https://", ""},
        {u"https://a b", ""},
        {u"ftp://h", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.endpoint));
        EXPECT_EQ(VersionFileUrl(c.endpoint, kProductCode), c.url);
    }
}

class OfferUpdateTest : public ::testing::Test {
  protected:
    // Fills the UI texts that OfferUpdate reads for its caption, message and download address;
    // TearDown clears them so other tests see no leftovers.
    void SetUp() override {
        UiTexts().at(58) = u"Update";
        UiTexts().at(61) = u"A newer version is available. Download it now?";
        UiTexts().at(62) = u"https://www.plovex.com/download";
    }
    void TearDown() override { UiTexts().Clear(); }

    bool Offer() {
        // The opener records each address instead of opening it, and reports success.
        return OfferUpdate(state_, boxes_, [this](std::u16string_view url) {
            opened_.emplace_back(url);
            return true;
        });
    }

    CAppState state_;
    fixtures::FakeMessageBoxes boxes_;
    std::vector<std::u16string> opened_;
};

// The result is true whenever a newer version was offered, even if the answer is No, and only Yes
// opens the address. A version that is not newer shows no box and gives false.
TEST_F(OfferUpdateTest, AsksOnlyForANewerVersionAndOpensTheAddressOnYes) {
    state_.version = {6, 4, 1, 3, 2024};
    boxes_.answer = MsgAnswer::Yes;
    EXPECT_TRUE(Offer());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(61));
    EXPECT_EQ(boxes_.shown[0].caption, UiText(58));
    EXPECT_EQ(boxes_.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(opened_, std::vector<std::u16string>{u"https://www.plovex.com/download"});

    boxes_.answer = MsgAnswer::No;
    EXPECT_TRUE(Offer());
    EXPECT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(opened_.size(), 1u);

    state_.version = {6, 4, 0, 3, 2024};
    EXPECT_FALSE(Offer());
    state_.version = {};
    EXPECT_FALSE(Offer());
    EXPECT_EQ(boxes_.shown.size(), 2u);
}

class VersionDownloadTest : public ::testing::Test {
  protected:
    // Builds settings that trust the test authority and use short time-outs, so failing cases
    // finish quickly.
    VersionCheckSettings SettingsFor(const std::string& url) const {
        VersionCheckSettings s;
        s.endpoint = txt::FromUtf8(url);
        s.http.caFile = pki_.caFile;
        s.http.connectTimeout = milliseconds(2000);
        s.http.totalTimeout = milliseconds(5000);
        return s;
    }

    static std::string File(std::u16string_view text) {
        // Version files are served as UTF-16LE with a leading byte order mark.
        return txt::ToUtf16LeBytes(std::u16string(u"\uFEFF") + std::u16string(text));
    }

    fixtures::TempDir dir_{"zv-version"};
    // pki_ is created in dir_, so it must be declared after dir_: members are initialised in
    // declaration order.
    fixtures::TestPki pki_ = fixtures::CreateTestPki(dir_.path());
};

TEST_F(VersionDownloadTest, WholeFileAndOneByteChunksGiveTheSameNumbers) {
    const std::string body =
        File(u"Plovex Zarvindo\r\n<V>6</V><M>4</M><B>1</B><R>3</R><Y>2024</Y>\r\n");
    // Serving the body whole and one byte per chunk checks that the same numbers come out whether
    // or not the response is split.
    for (const auto delivery :
         {HttpsTestServer::Delivery::Whole, HttpsTestServer::Delivery::OneByteChunks}) {
        SCOPED_TRACE(static_cast<int>(delivery));
        HttpsTestServer server(pki_.server, {200, body, delivery});
        VersionInfo info;
        EXPECT_TRUE(FetchVersionInfo(info, kProductCode, SettingsFor(server.url())));
        ExpectNumbers(info, {6, 4, 1, 3, 2024});
        // Each fetch is expected to send exactly one GET for the fixed file path.
        EXPECT_EQ(server.requests(),
                  std::vector<std::string>{"GET /download/online-update-QUIB.txt HTTP/1.1"});
    }
}

TEST_F(VersionDownloadTest, AMissingElementSetsAllNumbersToMinusOne) {
    HttpsTestServer server(pki_.server, {200, File(u"<V>7</V><M>0</M><B>0</B><Y>2025</Y>")});
    // Starting from known numbers shows that a parse failure overwrites them with -1 rather than
    // leaving them.
    VersionInfo info{6, 4, 0, 1, 2023};
    EXPECT_FALSE(FetchVersionInfo(info, kProductCode, SettingsFor(server.url())));
    ExpectNumbers(info, kUnknown);
}

TEST_F(VersionDownloadTest, AFailedDownloadLeavesTheNumbers) {
    const std::string good = File(u"<V>7</V><M>0</M><B>0</B><R>1</R><Y>2025</Y>");
    HttpsTestServer notFound(pki_.server, {404, good});
    // The 70 KiB of padding is meant to exceed the default cap. The chunked server's body of more
    // than 300 bytes is checked against the 200-byte cap set below.
    HttpsTestServer tooBig(pki_.server, {200, good + std::string(70 * 1024, 'x')});
    HttpsTestServer tooBigChunked(
        pki_.server, {200, good + std::string(300, 'x'), HttpsTestServer::Delivery::OneByteChunks});
    HttpsTestServer valid(pki_.server, {200, good});

    struct Case {
        const char* name;
        VersionCheckSettings settings;
    };
    std::vector<Case> cases = {
        {"not found", SettingsFor(notFound.url())},
        {"above the size cap", SettingsFor(tooBig.url())},
        {"chunked above the size cap", SettingsFor(tooBigChunked.url())},
        {"certificate not trusted", SettingsFor(valid.url())},
        {"no endpoint", SettingsFor("")},
        {"plain http", SettingsFor("http://127.0.0.1:" + std::to_string(valid.port()))},
    };
    // These two rows are adjusted after the table is built: one gets a 200-byte cap, and the other
    // an empty CA file, so the server's certificate is not trusted.
    cases[2].settings.http.maxBytes = 200;
    cases[3].settings.http.caFile.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VersionInfo info{6, 4, 0, 1, 2023};
        EXPECT_FALSE(FetchVersionInfo(info, kProductCode, c.settings));
        ExpectNumbers(info, {6, 4, 0, 1, 2023});
    }
}

TEST_F(VersionDownloadTest, AnUnreachableEndpointReturnsWithinTheTimeOut) {
    HttpsTestServer silent(pki_.server, {200, "", HttpsTestServer::Delivery::Silent});
    // One address has no listener, and the other server accepts but never replies, so one fetch
    // ends in a connection error and the other in a time-out.
    const std::string dead = "https://127.0.0.1:" + std::to_string(fixtures::UnusedLoopbackPort());
    for (const std::string& url : {dead, silent.url()}) {
        SCOPED_TRACE(url);
        VersionCheckSettings s = SettingsFor(url);
        s.http.connectTimeout = milliseconds(500);
        s.http.totalTimeout = milliseconds(1000);
        VersionInfo info;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(FetchVersionInfo(info, kProductCode, s));
        // Generous bound: the time-out and no more than scheduling slack.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // A default VersionInfo is expected to read all -1 after these failures.
        ExpectNumbers(info, kUnknown);
    }
}

}  // namespace
