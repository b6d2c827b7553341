// Messages per second of an unattended run: N generated order mails with a PDF invoice in
// a private IMAP server (implicit TLS), one run of the real program into an SQLite table
// with the driver's default settings, a connection of eight fields and one attachment
// column, message history on. Prints the time per message at each size and the peak
// memory of the program.
//
//   mailrun_bench [N ...]        default: 1000 10000
//   ZV_BENCH_WRAP="/usr/bin/strace -c -f -o /tmp/s" mailrun_bench 1000   (profiling)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/state/app_state.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/utf.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/child_process.h"
#include "tests/runsetup/run_setup.h"
#include "tests/runsetup/sample_orders.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int messages = 0;
    long rows = 0;
    double seconds = 0;
    long maxRssKiB = 0;
};

long CountRows(const std::u16string& target) {
    odbc::Connection db;
    db.Connect(target);
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT COUNT(*) FROM orders WHERE invoice IS NOT NULL");
    st.Fetch();
    return static_cast<long>(st.GetInt(1).value_or(-1));
}

Result RunOnce(int n) {
    const fixtures::TempDir dir("zarvindo-bench");
    const fs::path root = dir.path();

    Result r;
    r.messages = n;
    {
        fixtures::DovecotServer server;
        const fixtures::MailAccount box = server.AddAccount("bench-secret");
        runsetup::MailOptions options;
        options.invoice = true;
        for (int i = 1; i <= n; ++i) {
            server.DropMessage(box,
                               runsetup::OrderMail(runsetup::SampleOrder(100000 + i), options));
        }

        const runsetup::DataFolder folder(root, server.CaFile());
        const std::string zarvindo = std::string(ZV_BINARY_DIR) + "/zarvindo";
        const std::u16string target = runsetup::CreateOrdersTable(
            fixtures::SqliteConnectString((folder.Data() / "orders.db").string()), true);
        runsetup::ConnectionSpec connection;
        connection.subject = u"Order";
        connection.connectString = target;
        connection.table = u"orders";
        connection.fields = runsetup::OrderFields(true);
        connection.noEmlCopy = 1;  // as new connections are made
        folder.AddAccountAndConnection(txt::FromUtf8(zarvindo),
                                       runsetup::MailboxAccount(server, box, runsetup::kImapTls),
                                       connection);
        // ZV_BENCH_WRAP runs the program under a tool, e.g. "/usr/bin/perf record -g -o f".
        std::string program = zarvindo;
        std::vector<std::string> args = {"/silent"};
        if (const char* wrap = std::getenv("ZV_BENCH_WRAP"); wrap != nullptr && *wrap != 0) {
            std::vector<std::string> words;
            std::string word;
            for (const char* c = wrap;; ++c) {
                if (*c == ' ' || *c == 0) {
                    if (!word.empty()) {
                        words.push_back(word);
                    }
                    word.clear();
                    if (*c == 0) {
                        break;
                    }
                } else {
                    word += *c;
                }
            }
            program = words.front();
            args = std::vector<std::string>(words.begin() + 1, words.end());
            args.push_back(zarvindo);
            args.push_back("/silent");
        }
        const auto run = runsetup::RunChild(program, args, folder.Environment());
        if (run.exitCode != 0) {
            std::fprintf(stderr, "zarvindo failed (%d): %s\n", run.exitCode, run.output.c_str());
        } else if (std::getenv("ZV_BENCH_WRAP") != nullptr) {
            std::fprintf(stderr, "%s", run.output.c_str());
        }
        r.seconds = run.seconds;
        r.maxRssKiB = run.maxRssKiB;
        r.rows = CountRows(target);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {1000, 10000};
    }
    std::vector<Result> results;
    try {
        for (const int n : sizes) {
            results.push_back(RunOnce(n));
            const Result& r = results.back();
            std::printf(
                "%6d messages: %5ld rows in %7.2f s, %7.1f messages/s, %6.3f ms per message, "
                "peak memory %6.1f MB\n",
                r.messages, r.rows, r.seconds, r.messages / r.seconds,
                1000.0 * r.seconds / r.messages, static_cast<double>(r.maxRssKiB) / 1024.0);
            std::fflush(stdout);
        }
    } catch (const odbc::Error& e) {
        std::fprintf(stderr, "database error: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (results.size() >= 2) {
        const Result& a = results.front();
        const Result& b = results.back();
        std::printf("time per message at %d relative to %d: %.2f\n", b.messages, a.messages,
                    (b.seconds / b.messages) / (a.seconds / a.messages));
    }
    return 0;
}
