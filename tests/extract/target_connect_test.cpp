// Every target connection has a login time-out, a time-out on its statements and a bounded
// wait for a locked table or file, with the options each driver really takes: checked
// against a port that accepts and never answers, a statement that runs too long, and a
// table or file that another connection keeps locked.
#include "extract/target_connect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "extract/target_database.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/harmless_connect_string.h"
#include "platform/odbc/statement.h"
#include "platform/odbc/transaction.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"
#include "tests/extract/target_support.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/refusing_login.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_dir.h"

namespace extract_test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A port that accepts connections and never sends a byte.
class SilentPort {
  public:
    SilentPort()
        : server_([](fixtures::ServerConnection& c) { c.WaitForClose(); }, std::nullopt, 120000) {}
    int Port() const { return server_.Port(); }
    int Connections() const { return server_.Connections(); }

  private:
    fixtures::ScriptedServer server_;
};

// Runs `work` and returns the error it threw (a failure when it threw none).
template <typename Work>
odbc::Error Failure(Work&& work) {
    try {
        work();
    } catch (const odbc::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return odbc::Error(u"", 0, u"");
}

TEST(TargetConnectString, DriverOptionsGoInFrontOfTheUsersString) {
    const auto folder = fixtures::UsePrivateOdbcIni();
    {
        std::ofstream dsn(folder / "odbc.ini");
        dsn << "[zv_sqlite_orders]\nDriver=SQLite3\nDatabase=/tmp/zv-orders.db\n";
    }
    TargetOptions o;
    o.connectSeconds = 30;
    o.lockWaitMs = 5000;
    TargetOptions readOnly = o;
    readOnly.noCreate = true;
    const std::u16string pg =
        u"pqopt={keepalives=1 keepalives_idle=15 keepalives_interval=5 keepalives_count=3 "
        u"tcp_user_timeout=30000};";
    struct Case {
        const char* name;
        std::u16string connectString;
        TargetOptions options;
        std::u16string expected;
    } cases[] = {
        {"SQLite", u"DRIVER={SQLite3};Database=/d/x.db", o,
         u"Timeout=5000;DRIVER={SQLite3};Database=/d/x.db"},
        {"SQLite, read only", u"DRIVER={SQLite3};Database=/d/x.db;NoCreat=0", readOnly,
         u"Timeout=5000;NoCreat=1;DRIVER={SQLite3};Database=/d/x.db;NoCreat=0"},
        {"SQLite, a brace left open at the end", u"driver={SQLite3};Database=/d/x.db;PWD={a;b", o,
         u"Timeout=5000;driver={SQLite3};Database=/d/x.db;PWD={a;b"},
        {"SQLite data source", u"DSN=zv_sqlite_orders", o, u"Timeout=5000;DSN=zv_sqlite_orders"},
        {"PostgreSQL", u"DRIVER={PostgreSQL Unicode};Server=db;Database=/x/sqlite.db", o,
         pg + u"DRIVER={PostgreSQL Unicode};Server=db;Database=/x/sqlite.db"},
        {"PostgreSQL with libpq options of its own",
         u"DRIVER={PostgreSQL Unicode};Server=db;PQOPT={sslmode=require}", o,
         u"DRIVER={PostgreSQL Unicode};Server=db;PQOPT={sslmode=require}"},
        {"PostgreSQL with libpq options of its own, short form",
         u"DRIVER={PostgreSQL Unicode};Server=db;d5={sslmode=require}", o,
         u"DRIVER={PostgreSQL Unicode};Server=db;d5={sslmode=require}"},
        {"PostgreSQL with a keepalive time of its own",
         u"DRIVER={PostgreSQL Unicode};Server=db;keepaliveTIME=60", o,
         u"pqopt={keepalives=1 keepalives_interval=5 keepalives_count=3 tcp_user_timeout=30000};"
         u"DRIVER={PostgreSQL Unicode};Server=db;keepaliveTIME=60"},
        {"PostgreSQL with both keepalive keywords in short form",
         u"DRIVER={PostgreSQL Unicode};Server=db;D1=60; d2 =10", o,
         u"pqopt={keepalives=1 keepalives_count=3 tcp_user_timeout=30000};"
         u"DRIVER={PostgreSQL Unicode};Server=db;D1=60; d2 =10"},
        {"PostgreSQL with extra options of its own",
         u"DRIVER={PostgreSQL Unicode};Server=db;ab=0x40", o,
         u"pqopt={keepalives_idle=15 keepalives_interval=5 keepalives_count=3 "
         u"tcp_user_timeout=30000};DRIVER={PostgreSQL Unicode};Server=db;ab=0x40"},
        {"PostgreSQL, a keyword inside a braced value is no keyword",
         u"DRIVER={PostgreSQL Unicode};Server=db;ConnSettings={KeepaliveTime=60}", o,
         pg + u"DRIVER={PostgreSQL Unicode};Server=db;ConnSettings={KeepaliveTime=60}"},
        {"data source that does not exist", u"DSN=zv_nowhere;UID=x", o, u"DSN=zv_nowhere;UID=x"},
        {"another driver", u"DRIVER={Microsoft Excel Driver (*.xls)};DBQ=/x.xls", readOnly,
         u"DRIVER={Microsoft Excel Driver (*.xls)};DBQ=/x.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(TargetConnectString(c.connectString, c.options)), U8(c.expected));
    }
}

// psqlODBC takes the login time-out as libpq's connect_timeout, and refuses a second one
// in the user's own libpq options: each form ends within the time-out.
TEST(TargetConnect, PostgresLoginEndsAtAPortThatNeverAnswers) {
    fixtures::UsePrivateOdbcIni();
    const SilentPort silent;
    const std::u16string base = txt::FromUtf8(
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(silent.Port()) +
        ";Database=orders;Uid=max;Pwd=Secret-Pw-5");
    TargetOptions o;
    o.connectSeconds = 2;
    for (const std::u16string& cs :
         {base, base + u";pqopt={sslmode=disable}", base + u";pqopt={connect_timeout=2}"}) {
        SCOPED_TRACE(U8(cs));
        const auto start = Clock::now();
        odbc::Connection c;
        const odbc::Error e = Failure([&] { ConnectTarget(c, cs, o); });
        const double took = SecondsSince(start);
        EXPECT_GE(took, 1.5) << U8(e.text());
        EXPECT_LT(took, 10.0);
        EXPECT_EQ(e.state().substr(0, 2), u"08") << U8(e.text());
        EXPECT_TRUE(txt::Contains(e.text(), u"timeout")) << U8(e.text());
    }
}

// A server that quotes the password back in its refusal: the error every caller gets (the
// Test box, the run log, the session's kept failure) shows no password, in any spelling
// of its keyword or braced.
TEST(TargetConnect, PasswordQuotedBackInTheRefusalIsHidden) {
    fixtures::UsePrivateOdbcIni();
    std::string secret;
    fixtures::ScriptedServer server([&](fixtures::ServerConnection& c) {
        fixtures::RefusePostgresLogin(c, "password authentication failed (got \"" + secret + "\")");
    });
    const std::string base =
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(server.Port()) +
        ";Database=shop;UID=max;";
    const struct {
        std::string password;
        std::string assignment;
        std::string shown;
    } cases[] = {
        {"Lang-Geheim-Pg-2024", "PWD=Lang-Geheim-Pg-2024", "(got \"****\")"},
        {"Lang-Geheim-Pg-2024", "password=Lang-Geheim-Pg-2024", "(got \"****\")"},
        {"Lang;Geheim=Pg 2024", "Pwd={Lang;Geheim=Pg 2024}", "(got \"****\")"},
        // A short one too, where it stands whole.
        {"Pg-2024", "PWD=Pg-2024", "(got \"****\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        secret = c.password;
        TargetOptions o;
        o.connectSeconds = 5;
        odbc::Connection connection;
        const odbc::Error e =
            Failure([&] { ConnectTarget(connection, txt::FromUtf8(base + c.assignment), o); });
        const std::string text = U8(e.text());
        EXPECT_NE(text.find("password authentication failed " + c.shown), std::string::npos)
            << text;
        EXPECT_EQ(text.find(c.password), std::string::npos) << text;
        EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << e.what();
    }
}

// A server that quotes back the password psqlODBC sent: the driver decodes an unbraced
// value ("+" a blank, "%41" an "A") and reads "}}" in braces as one "}". No form of the
// password, of any length, is left in the error; the driver's own words stay.
TEST(TargetConnect, EveryFormOfThePasswordTheDriverSendsIsHidden) {
    fixtures::UsePrivateOdbcIni();
    fixtures::ReceivedPasswords received;
    fixtures::ScriptedServer server(
        [&](fixtures::ServerConnection& c) { fixtures::RefusePostgresPassword(c, &received); });
    const std::string base =
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(server.Port()) +
        ";Database=shop;UID=max;sslmode=disable;";
    const struct {
        std::string assignment;
        std::string sent;
        std::vector<std::string> forms;
    } cases[] = {
        {"PWD=Secret+Pass99x", "Secret Pass99x", {"Secret+Pass99x", "Secret Pass99x"}},
        {"PWD=Secret%41Pass99", "SecretAPass99", {"Secret%41Pass99", "SecretAPass99"}},
        {"PWD={Secret}}Pass99}", "Secret}Pass99", {"Secret}}Pass99", "Secret}Pass99"}},
        {"PWD=Sh0rt7!", "Sh0rt7!", {"Sh0rt7!"}},
        {"password=a+b", "a b", {"a+b", "a b"}},
        {"Pwd={x}}}", "x}", {"x}}", "x}"}},
        {"PWD={Se{cret+9}", "Se{cret+9", {"Se{cret+9"}},
        // A braced value that ends the string: psqlODBC sends it up to the end, a lone "}"
        // included.
        {"Pwd={Secret}Pass99}", "Secret}Pass99", {"Secret}Pass99", "}Pass99"}},
        {"PWD={ab}cdefghij}", "ab}cdefghij", {"ab}cdefghij", "cdefghij"}},
        // psqlODBC takes the last password.
        {"PWD=first-Pw-1;PWD=Second+Pw+2",
         "Second Pw 2",
         {"first-Pw-1", "Second+Pw+2", "Second Pw 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        TargetOptions o;
        o.connectSeconds = 5;
        odbc::Connection connection;
        const odbc::Error e =
            Failure([&] { ConnectTarget(connection, txt::FromUtf8(base + c.assignment), o); });
        EXPECT_EQ(received.Take(), std::vector<std::string>{c.sent});
        const std::string text = U8(e.text());
        EXPECT_NE(text.find("password authentication failed (got \"****\")"), std::string::npos)
            << text;
        EXPECT_NE(text.find("port " + std::to_string(server.Port()) + " failed"), std::string::npos)
            << text;
        for (const std::string& form : c.forms) {
            EXPECT_EQ(text.find(form), std::string::npos) << form << ": " << text;
            EXPECT_EQ(std::string(e.what()).find(form), std::string::npos) << e.what();
        }
    }
}

// A server that puts the password between blanks: a short one of signs alone is hidden as
// any other short one, and a short word is hidden in the server's message only, never in
// the driver's own sentence around it ("connection to server at ...").
TEST(TargetConnect, APasswordBetweenBlanksIsHiddenInTheServersMessageOnly) {
    fixtures::UsePrivateOdbcIni();
    fixtures::ReceivedPasswords received;
    fixtures::ScriptedServer server([&](fixtures::ServerConnection& c) {
        fixtures::RefusePostgresPassword(c, &received, "password ", " is not the one of user max");
    });
    const std::string port = std::to_string(server.Port());
    const std::string base = "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port +
                             ";Database=shop;UID=max;sslmode=disable;";
    const struct {
        std::string assignment;
        std::string sent;
    } cases[] = {
        {"PWD={!#$%&*}", "!#$%&*"}, {"PWD={!#$%&*+}", "!#$%&*+"}, {"PWD=at", "at"},
        {"PWD=server", "server"},   {"PWD=FATAL", "FATAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        TargetOptions o;
        o.connectSeconds = 5;
        odbc::Connection connection;
        const odbc::Error e =
            Failure([&] { ConnectTarget(connection, txt::FromUtf8(base + c.assignment), o); });
        EXPECT_EQ(received.Take(), std::vector<std::string>{c.sent});
        const std::string text = U8(e.text());
        const std::string driver =
            "connection to server at \"127.0.0.1\", port " + port + " failed: ";
        const std::size_t at = text.find(driver);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string said = text.substr(at + driver.size());
        EXPECT_NE(said.find("password **** is not the one of user max"), std::string::npos) << text;
        EXPECT_EQ(said.find(c.sent), std::string::npos) << text;
    }
}

// Where no server took the password (a closed port, an unknown host), the driver's text is
// the same whatever the password, also one that is a word of it.
TEST(TargetConnect, TheDriversSentencesReadWholeWhereNoServerTookThePassword) {
    fixtures::UsePrivateOdbcIni();
    const std::string closed = std::to_string(fixtures::UnusedLoopbackPort());
    for (const std::string& server :
         {"Server=127.0.0.1;Port=" + closed, std::string("Server=nohost.invalid")}) {
        const auto textWith = [&](const std::string& password) {
            TargetOptions o;
            o.connectSeconds = 5;
            odbc::Connection connection;
            return U8(Failure([&] {
                          ConnectTarget(connection,
                                        txt::FromUtf8("DRIVER={PostgreSQL Unicode};" + server +
                                                      ";Database=shop;UID=max;PWD=" + password),
                                        o);
                      }).text());
        };
        const std::string plain = textWith("Unused-Pw-77");
        SCOPED_TRACE(plain);
        EXPECT_TRUE(plain.find("Is the server running on that host") != std::string::npos ||
                    plain.find("could not translate host name") != std::string::npos);
        for (const char* password : {"port", "at", "on", "host", "server", "connection"}) {
            EXPECT_EQ(textWith(password), plain) << password;
        }
    }
}

// The driver manager ends a braced value at its first "}" where psqlODBC reads "}}" as one:
// the two read such a string apart, which is why an imported string with "}}" is cleared.
// Here the driver manager takes the SQLite driver hidden in the password, so the PostgreSQL
// server is never asked.
TEST(TargetConnect, TheDriverManagerReadsADoubledBraceOtherwiseThanPsqlOdbc) {
    fixtures::UsePrivateOdbcIni();
    fixtures::ReceivedPasswords received;
    fixtures::ScriptedServer server(
        [&](fixtures::ServerConnection& c) { fixtures::RefusePostgresPassword(c, &received); });
    const std::string s =
        "PWD={a}};DRIVER={SQLite3};Database=/nonexistent/x.db;};"
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
        std::to_string(server.Port()) + ";Database=shop;UID=max;sslmode=disable";
    EXPECT_FALSE(odbc::IsHarmlessConnectString(txt::FromUtf8(s)));
    TargetOptions o;
    o.connectSeconds = 5;
    odbc::Connection connection;
    Failure([&] { ConnectTarget(connection, txt::FromUtf8(s), o); });
    EXPECT_TRUE(received.Take().empty());
}

// The TCP sockets of this process connected to `port`.
std::set<int> SocketsTo(int port) {
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            fds.insert(fd);
        }
    }
    return fds;
}

struct SocketOptions {
    int keepAlive = -1, idle = -1, interval = -1, count = -1, userTimeout = -1;
    bool operator==(const SocketOptions&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SocketOptions& o) {
    return out << "keepalive " << o.keepAlive << " idle " << o.idle << " interval " << o.interval
               << " count " << o.count << " user timeout " << o.userTimeout;
}

SocketOptions OptionsOf(int fd) {
    SocketOptions o;
    const auto get = [fd](int level, int name, int& value) {
        socklen_t length = sizeof value;
        ::getsockopt(fd, level, name, &value, &length);
    };
    get(SOL_SOCKET, SO_KEEPALIVE, o.keepAlive);
    if (o.keepAlive != 0) {
        get(IPPROTO_TCP, TCP_KEEPIDLE, o.idle);
        get(IPPROTO_TCP, TCP_KEEPINTVL, o.interval);
        get(IPPROTO_TCP, TCP_KEEPCNT, o.count);
    }
    get(IPPROTO_TCP, TCP_USER_TIMEOUT, o.userTimeout);
    return o;
}

// psqlODBC refuses a libpq option in "pqopt" that one of its own keywords sets too: a
// string with a keepalive setting of its own, in any spelling psqlODBC reads, still
// connects, with the user's value and the rest of the added options on the socket.
TEST(TargetConnect, PostgresKeepaliveSettingsOfTheUsersOwn) {
    fixtures::UsePrivateOdbcIni();
    const auto& pg = fixtures::PostgresServer::Shared();
    TargetOptions o;
    o.connectSeconds = 30;
    const SocketOptions ours{1, 15, 5, 3, 30000};
    struct Case {
        const char16_t* setting;
        SocketOptions expected;
    } cases[] = {
        {u"", ours},
        {u"KeepaliveTime=60", {1, 60, 5, 3, 30000}},
        {u"keepalivetime=60", {1, 60, 5, 3, 30000}},
        {u"KEEPALIVETIME=60", {1, 60, 5, 3, 30000}},
        {u"D1=60", {1, 60, 5, 3, 30000}},
        {u"d1=60", {1, 60, 5, 3, 30000}},
        {u"KeepaliveInterval=10", {1, 15, 10, 3, 30000}},
        {u"keepaliveINTERVAL=10", {1, 15, 10, 3, 30000}},
        {u"D2=10", {1, 15, 10, 3, 30000}},
        {u"d2=10", {1, 15, 10, 3, 30000}},
        {u"KeepaliveTime=60;D2=10", {1, 60, 10, 3, 30000}},
        // Extra options with keepalives turned off: libpq then sets none of the socket's
        // keepalive options, the user time-out included.
        {u"AB=0x40", {0, -1, -1, -1, 0}},
        {u"ab=40", {0, -1, -1, -1, 0}},
    };
    for (const Case& c : cases) {
        const std::u16string cs = pg.ConnectString() + u";" + c.setting;
        SCOPED_TRACE(U8(cs));
        const std::set<int> before = SocketsTo(pg.port());
        odbc::Connection connection;
        ASSERT_NO_THROW(ConnectTarget(connection, cs, o));
        std::set<int> added;
        for (const int fd : SocketsTo(pg.port())) {
            if (!before.contains(fd)) {
                added.insert(fd);
            }
        }
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(OptionsOf(*added.begin()), c.expected);
        odbc::Statement st(connection);
        st.ExecDirect(u"SELECT 1");
    }
}

// A connect string that names a missing SQLite file: read only, no file is made.
TEST(TargetConnect, ReadOnlyNeverMakesAnSqliteFile) {
    fixtures::UsePrivateOdbcIni();
    const fixtures::TempDir dir("zvnocreate");
    const std::string file = dir.File("orders.db");
    TargetOptions o;
    o.noCreate = true;
    odbc::Connection c;
    EXPECT_THROW(ConnectTarget(c, fixtures::SqliteConnectString(file), o), odbc::Error);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Schemas a user makes for a target: a JSON check and a generated column, an outbox kept by
// a trigger with json_object, FTS5, FTS4 and R*Tree tables kept in step by triggers. Every
// row is written, and each table that a trigger keeps has it.
TEST(TargetConnect, OrdinarySchemasWriteTheirRows) {
    fixtures::UsePrivateOdbcIni();
    const fixtures::TempDir dir("zvschema");
    const std::u16string connectString = fixtures::SqliteConnectString(dir.File("orders.db"));
    odbc::Connection c;
    ConnectTarget(c, connectString, TargetOptions{});
    for (const char16_t* sql : {
             u"CREATE TABLE orders (id INTEGER PRIMARY KEY, meta TEXT CHECK (json_valid(meta)), "
             u"customer TEXT GENERATED ALWAYS AS (json_extract(meta, '$.customer')), note TEXT)",
             u"CREATE TABLE outbox (id INTEGER PRIMARY KEY, body TEXT)",
             u"CREATE TRIGGER to_outbox AFTER INSERT ON orders BEGIN INSERT INTO outbox (body) "
             u"VALUES (json_object('order', new.id, 'customer', new.customer)); END",
             u"CREATE VIRTUAL TABLE notes5 USING fts5 (note)",
             u"CREATE TRIGGER to_fts5 AFTER INSERT ON orders BEGIN INSERT INTO notes5 (rowid, "
             u"note) VALUES (new.id, new.note); END",
             u"CREATE VIRTUAL TABLE notes4 USING fts4 (note)",
             u"CREATE TRIGGER to_fts4 AFTER INSERT ON orders BEGIN INSERT INTO notes4 (docid, "
             u"note) VALUES (new.id, new.note); END",
             u"CREATE VIRTUAL TABLE places USING rtree (id, min_x, max_x, min_y, max_y)",
             u"CREATE TRIGGER to_rtree AFTER INSERT ON orders BEGIN INSERT INTO places VALUES "
             u"(new.id, 1, 2, 3, 4); END",
         }) {
        c.Execute(sql);
    }
    c.Disconnect();
    // As a run opens it: a new connection to the file as it now is.
    ConnectTarget(c, connectString, TargetOptions{});
    for (int i = 1; i <= 2; ++i) {
        odbc::Statement insert(c);
        insert.Bind(1, txt::Format(u"{\"customer\": \"Customer %d\"}", i));
        insert.Bind(2, txt::Format(u"parcel number %d", i));
        insert.ExecDirect(u"INSERT INTO orders (meta, note) VALUES (?, ?)");
    }
    const auto scalar = [&](const std::u16string& sql) {
        odbc::Statement st(c);
        st.ExecDirect(sql);
        EXPECT_TRUE(st.Fetch()) << U8(sql);
        return st.GetText(1).value_or(u"");
    };
    EXPECT_EQ(scalar(u"SELECT count(*) FROM orders"), u"2");
    EXPECT_EQ(scalar(u"SELECT body FROM outbox WHERE id = 2"),
              u"{\"order\":2,\"customer\":\"Customer 2\"}");
    EXPECT_EQ(scalar(u"SELECT rowid FROM notes5 WHERE notes5 MATCH 'number 2'"), u"2");
    EXPECT_EQ(scalar(u"SELECT docid FROM notes4 WHERE notes4 MATCH 'parcel'"), u"1");
    EXPECT_EQ(scalar(u"SELECT count(*) FROM places WHERE min_x >= 1 AND max_x <= 2"), u"2");
    // A row that breaks the check is still refused.
    EXPECT_THROW(c.Execute(u"INSERT INTO orders (meta) VALUES ('not json')"), odbc::Error);
}

// A view of a target that never ends (a recursive query without end), read as the table
// dialog's sample or a run reads a table: the SQLite driver ignores the time-out, the
// statement ends at it all the same, and the connection goes on.
TEST(TargetConnect, SqliteStatementThatNeverEndsEndsAtTheTimeOut) {
    fixtures::UsePrivateOdbcIni();
    const fixtures::TempDir dir("zvforever");
    const std::u16string connectString = fixtures::SqliteConnectString(dir.File("orders.db"));
    TargetOptions o;
    o.connectSeconds = 1;
    odbc::Connection c;
    ConnectTarget(c, connectString, o);
    c.Execute(
        u"CREATE VIEW orders AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        u"SELECT n AS order_no FROM r WHERE n < 0");
    const odbc::Error e = Failure([&] {
        odbc::Statement st(c);
        st.ExecDirect(u"SELECT * FROM orders");
        st.Fetch();
    });
    EXPECT_TRUE(odbc::EndedAtTimeOut(e)) << U8(e.state()) << " " << U8(e.text());
    EXPECT_FALSE(IsLockedTarget(e.state(), e.text())) << "no lock to wait for";
    odbc::Statement st(c);
    st.ExecDirect(u"SELECT 1");
    EXPECT_TRUE(st.Fetch());
}

// Every statement made on a target connection has the time-out, not only the INSERT.
TEST(TargetConnect, PostgresStatementEndsAtTheTimeOut) {
    fixtures::UsePrivateOdbcIni();
    TargetOptions o;
    o.connectSeconds = 1;
    odbc::Connection c;
    ConnectTarget(c, fixtures::PostgresServer::Shared().ConnectString(), o);
    const auto start = Clock::now();
    const odbc::Error e = Failure([&] {
        odbc::Statement st(c);
        st.ExecDirect(u"SELECT pg_sleep(20)");
    });
    EXPECT_LT(SecondsSince(start), 8.0);
    EXPECT_TRUE(IsLockedTarget(e.state(), e.text())) << U8(e.state()) << " " << U8(e.text());
}

using LockedTarget = TargetTest;

// Without a wait of ours the SQLite driver waits 100 s for a locked file and PostgreSQL for
// ever for a locked table: the SQLite wait of its own, PostgreSQL's statement time-out.
TEST_P(LockedTarget, StatementEndsWithinTheWait) {
    const std::u16string table = Table();
    Exec(u"CREATE TABLE " + Q(table) + u" (n INTEGER)");
    odbc::Connection holder;
    holder.Connect(ConnectString());
    std::optional<odbc::Transaction> holding;
    if (IsPostgres()) {
        holding.emplace(holder);
        holder.Execute(u"LOCK TABLE " + Q(table) + u" IN ACCESS EXCLUSIVE MODE");
    } else {
        holder.Execute(u"BEGIN EXCLUSIVE");
    }
    TargetOptions o;
    o.connectSeconds = 2;
    o.lockWaitMs = 1000;
    const auto start = Clock::now();
    odbc::Connection c;
    const odbc::Error e = Failure([&] {
        ConnectTarget(c, ConnectString(), o);
        odbc::Statement st(c);
        st.ExecDirect(u"SELECT * FROM " + Q(table));
    });
    const double took = SecondsSince(start);
    EXPECT_TRUE(IsLockedTarget(e.state(), e.text())) << U8(e.state()) << " " << U8(e.text());
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 8.0);
    if (!IsPostgres()) {
        holder.Execute(u"ROLLBACK");
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, LockedTarget, ::testing::Values(Driver::Sqlite, Driver::Postgres),
                         DriverName);

}  // namespace
}  // namespace extract_test
