// mirelle-service: the local Service API on loopback.
//   --port N          port on 127.0.0.1 (default release::kServicePort, 0 = any free port)
//   --data-dir DIR    data directory (env ZORV_SERVICE_DATA_DIR; default $XDG_DATA_HOME/ + release::kServiceDataDir)
//   --print-default-data-dir   prints the data directory used without --data-dir, and exits
//   --database WHERE  a postgresql:// address or a SQLite file (env ZORV_DATABASE_URL; default mirelle.db in
//                     the data directory)
//   copy-sqlite --from DIR --database URL   copies a SQLite data directory into PostgreSQL
//   migrate --database URL                  brings a database's schema up to date and exits
//   --web-root DIR    built front end served at / for the browser version
//   --client-built-at TEXT   build stamp of the newest client (env ZORV_CLIENT_BUILT_AT)
//   --smtp-* / --sms-*       how login codes travel (see delivery/delivery.h and the README)
//   --trusted-proxy ADDR     a proxy whose X-Forwarded-For names the client (repeatable; env
//                            ZORV_TRUSTED_PROXIES, comma-separated)
//   --public-origin URL   the site's own origin behind a proxy (repeatable), e.g. https://notes.example.org
//   --threads N, --connections-per-address N, --request-timeout-ms N   connection limits
//                     (api/guarded_server.h)
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>
#include <curl/curl.h>

#include "api/client_address.h"
#include "api/guarded_server.h"
#include "api/http_server.h"
#include "auth/captcha.h"
#include "delivery/delivery.h"
#include "mirelle/release.h"
#include "store/db.h"
#include "store/dir_lock.h"
#include "store/search_indexer.h"
#include "store/sqlite_copy.h"
#include "util/file_offset_clock.h"
#include "util/ids.h"

namespace fs = std::filesystem;
using namespace mirelle;

namespace {

struct Flags {
  int port = release::kServicePort;
  std::string data_dir;
  std::optional<std::string> web_root;
  std::optional<std::string> built_at;
  std::optional<std::string> database;
  std::map<std::string, std::string> delivery;
  std::vector<std::string> trusted_proxies;
  ConnectionLimits limits;
  std::vector<std::string> public_origins;
};

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string default_data_dir() {
  if (const char* d = env("ZORV_SERVICE_DATA_DIR")) return d;
  const std::string below = "/" + std::string(release::kServiceDataDir);
  if (const char* x = env("XDG_DATA_HOME")) return x + below;
  if (const char* h = env("HOME")) return std::string(h) + "/.local/share" + below;
  return "./mirelle-service-data";
}

[[noreturn]] void usage(const std::string& problem);

// A database address from the command line, which every user of the machine can read.
std::string database_flag(const std::string& value) {
  if (store::has_password(value))
    usage("--database does not take a password, which every user could read on the command line; use "
          "ZORV_DATABASE_URL, PGPASSWORD or a ~/.pgpass file");
  return value;
}

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr, "mirelle-service: %s\nusage: mirelle-service [--port N] [--data-dir DIR] [--print-default-data-dir] [--database postgresql://…|FILE] [--web-root DIR] [--public-origin URL]… [--client-built-at TEXT] [--trusted-proxy ADDR]... [--threads N] [--connections-per-address N] [--request-timeout-ms N] [--smtp-url URL --smtp-from ADDR [--smtp-user NAME] [--smtp-password-file FILE]] [--sms-url URL [--sms-template TEXT] [--sms-content-type TYPE] [--sms-auth-header-file FILE]]\n",
               problem.c_str());
  std::exit(2);
}

int positive(const std::string& flag, const std::string& v, long lo, long hi) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < lo || n > hi)
    usage(flag + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + v);
  return static_cast<int>(n);
}

// The command line is read by CLI11; what its words mean, and the words of a refusal, are ours.
// There is no --help: an unknown word is refused with the usage line like any other.
void parse_or_usage(CLI::App& app, int argc, char** argv) {
  app.set_help_flag();
  app.allow_extras();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string name = a.substr(0, a.find('='));
    if (delivery::is_secret_flag(name))
      usage(name + " is not taken on the command line, where every user can read it; use its environment variable or file");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    std::string what = e.what();
    usage(what.substr(0, what.find(':')) + " needs a value");
  } catch (const CLI::ParseError& e) {
    usage(e.what());
  }
  if (!app.remaining().empty()) usage("unknown argument " + app.remaining().front());
}

// An option that takes one value; given twice, the last one counts.
template <class T>
CLI::Option* value_option(CLI::App& app, const std::string& name, T& into) {
  return app.add_option(name, into)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

Flags parse_flags(int argc, char** argv) {
  Flags f;
  f.data_dir = default_data_dir();
  if (const char* b = env("ZORV_CLIENT_BUILT_AT")) f.built_at = b;
  if (const char* d = env("ZORV_DATABASE_URL")) f.database = d;

  CLI::App app{"the local Service API on loopback", "mirelle-service"};
  std::optional<std::string> port, database, threads, per_address, request_timeout;
  bool print_data_dir = false;
  value_option(app, "--port", port);
  value_option(app, "--data-dir", f.data_dir);
  app.add_flag("--print-default-data-dir", print_data_dir);
  value_option(app, "--database", database);
  value_option(app, "--web-root", f.web_root);
  value_option(app, "--client-built-at", f.built_at);
  app.add_option("--trusted-proxy", f.trusted_proxies);
  app.add_option("--public-origin", f.public_origins);
  value_option(app, "--threads", threads);
  value_option(app, "--connections-per-address", per_address);
  value_option(app, "--request-timeout-ms", request_timeout);
  std::map<std::string, std::optional<std::string>> delivery_values;
  for (const auto& flag : delivery::delivery_flags()) value_option(app, flag, delivery_values[flag]);
  parse_or_usage(app, argc, argv);

  if (print_data_dir) {
    std::printf("%s\n", default_data_dir().c_str());
    std::exit(0);
  }
  if (port) {
    char* end = nullptr;
    long p = std::strtol(port->c_str(), &end, 10);
    if (*end || p < 0 || p > 65535) usage("bad port " + *port);
    f.port = static_cast<int>(p);
  }
  if (database) f.database = database_flag(*database);
  for (const auto& v : f.trusted_proxies)
    if (address_key(v).empty()) usage("--trusted-proxy takes an IP address, not " + v);
  for (const auto& v : f.public_origins)
    if (auto problem = public_origin_problem(v))
      usage("--public-origin " + v + " " + *problem + "; write it as the browser does, e.g. https://notes.example.org");
  if (threads) f.limits.threads = positive("--threads", *threads, 4, 4096);
  if (per_address) f.limits.per_address = positive("--connections-per-address", *per_address, 1, 100000);
  if (request_timeout) f.limits.request_timeout_ms = positive("--request-timeout-ms", *request_timeout, 100, 600000);
  for (const auto& [flag, value] : delivery_values)
    if (value) f.delivery[flag] = *value;
  // Flags win over the environment, as for every other setting.
  if (const char* list = env("ZORV_TRUSTED_PROXIES"); list && f.trusted_proxies.empty()) {
    std::string all = list;
    size_t start = 0;
    while (start <= all.size()) {
      size_t comma = all.find(',', start);
      if (comma == std::string::npos) comma = all.size();
      std::string v = all.substr(start, comma - start);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      if (!v.empty()) {
        if (address_key(v).empty()) usage("ZORV_TRUSTED_PROXIES takes IP addresses, not " + v);
        f.trusted_proxies.push_back(v);
      }
      start = comma + 1;
    }
  }
  return f;
}

// A captcha that only checks that a ticket is there stops nobody who reads the page's script;
// whoever runs the service must hear that plainly, once, at start.
void warn_unchecked_captcha() {
  std::fprintf(stderr,
               "mirelle-service: ************************************************************\n"
               "mirelle-service: WARNING: ZORV_CAPTCHA_APP_ID is set, but captcha tickets are NOT checked\n"
               "mirelle-service: with the vendor (no ZORV_CAPTCHA_VERIFY_URL): any made-up ticket passes,\n"
               "mirelle-service: and phone codes are held back only by the send limits.\n"
               "mirelle-service: ************************************************************\n");
}

// httplib's default also sets SO_REUSEPORT, which lets a second service bind a port that is in
// use and silently share its connections. SO_REUSEADDR alone still allows a quick restart.
void exclusive_socket_options(int sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

constexpr Millis kProcessingDelayMs = 400;
constexpr Millis kClaimLeaseMs = 15 * 1000;  // a claim outlives any one batch; a dead instance's runs out
// How often the search index looks for lines to index when none were waiting.
constexpr Millis kSearchIndexIdleMs = 250;
constexpr int kClaimBatch = 16;
constexpr Millis kSharedPollMs = 1000;  // how soon work left by other instances is noticed

std::string bind_failure(int port, int err) {
  std::string where = "port " + std::to_string(port) + " on 127.0.0.1";
  if (err == EADDRINUSE) return where + " is already in use (is another mirelle-service running?)";
  return "cannot listen on " + where + ": " + std::strerror(err);
}

// Moves a person's data from a laptop's SQLite data directory into a shared PostgreSQL database.
int copy_sqlite_command(int argc, char** argv) {
  std::optional<std::string> from, to, database;
  if (const char* d = env("ZORV_DATABASE_URL")) to = d;
  CLI::App app{"copies a SQLite data directory into PostgreSQL", "mirelle-service copy-sqlite"};
  value_option(app, "--from", from);
  value_option(app, "--database", database);
  parse_or_usage(app, argc - 1, argv + 1);
  if (database) to = database_flag(*database);
  if (!from || !to) usage("copy-sqlite needs --from DIR and --database postgresql://…");
  if (!store::is_postgres_location(*to)) usage("copy-sqlite copies into PostgreSQL; --database must be a postgresql:// address");
  ::unsetenv("ZORV_DATABASE_URL");
  try {
    if (!fs::exists(*from + "/mirelle.db")) throw std::runtime_error(*from + " holds no mirelle.db to copy");
    // The directory's own service must not write while it is copied.
    store::DirLock source_lock(*from);
    store::Db source(*from + "/mirelle.db");
    store::Db target(*to);
    auto report = store::copy_sqlite(source, target);
    std::printf("copied from %s into %s:\n", from->c_str(), store::redacted_location(*to).c_str());
    for (const auto& [table, n] : report.copied) std::printf("  %-22s %lld new of %lld\n", table.c_str(), n.first, n.second);
    for (const auto& w : report.warnings) std::fprintf(stderr, "mirelle-service: %s\n", w.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirelle-service: %s\n", e.what());
    return 1;
  }
}

// The deployment step before new instances start: applies the migrations a database lacks.
int migrate_command(int argc, char** argv) {
  std::optional<std::string> where, database;
  if (const char* d = env("ZORV_DATABASE_URL")) where = d;
  CLI::App app{"brings a database's schema up to date", "mirelle-service migrate"};
  value_option(app, "--database", database);
  parse_or_usage(app, argc - 1, argv + 1);
  if (database) where = database_flag(*database);
  if (!where) usage("migrate needs --database postgresql://… or a SQLite file");
  ::unsetenv("ZORV_DATABASE_URL");
  try {
    store::Db db(*where);  // opening applies what is missing, under the migration lock
    std::printf("schema of %s is up to date\n", store::redacted_location(*where).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirelle-service: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "migrate") return migrate_command(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "copy-sqlite") {
    if (sodium_init() < 0) return 1;
    return copy_sqlite_command(argc, argv);
  }
  Flags flags = parse_flags(argc, argv);
  // One arena per request thread would keep every large answer's memory resident.
  mallopt(M_ARENA_MAX, 2);
  umask(077);  // the database and the code file are the user's alone
  if (sodium_init() < 0) {
    std::fprintf(stderr, "mirelle-service: libsodium failed to start\n");
    return 1;
  }
  std::error_code ec;
  fs::create_directories(flags.data_dir, ec);
  if (ec) {
    std::fprintf(stderr, "mirelle-service: cannot create %s: %s\n", flags.data_dir.c_str(), ec.message().c_str());
    return 1;
  }
  ::chmod(flags.data_dir.c_str(), 0700);
  curl_global_init(CURL_GLOBAL_DEFAULT);  // before any thread starts

  delivery::CodeDelivery code_delivery;
  try {
    auto settings = delivery::load_delivery_settings(flags.delivery, [](const std::string& name) -> std::optional<std::string> {
      if (const char* v = env(name.c_str())) return v;
      return std::nullopt;
    });
    code_delivery = delivery::make_code_delivery(settings, flags.data_dir + "/codes.log");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirelle-service: %s\n", e.what());
    return 1;
  }
  // Read once; no child process or crash report should carry them on.
  ::unsetenv("ZORV_SMTP_PASSWORD");
  ::unsetenv("ZORV_SMS_AUTH_HEADER");
  ::unsetenv("ZORV_DATABASE_URL");

  // Signals are taken by one thread that stops the server; block them before other threads start.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    store::DirLock data_dir_lock(flags.data_dir);
    std::string location = flags.database.value_or(flags.data_dir + "/mirelle.db");
    store::Db db(location);
    bool shared = db.engine() == store::Engine::postgres;
    // Tests move the service's time through a file; a real start never sets this.
    std::unique_ptr<FileOffsetClock> test_clock;
    if (const char* f = env("ZORV_TEST_CLOCK_FILE")) {
      test_clock = std::make_unique<FileOffsetClock>(f);
      std::fprintf(stderr, "mirelle-service: test clock: time is read ahead by the offset in %s\n", f);
    }
    const Clock& clock = test_clock ? static_cast<const Clock&>(*test_clock) : system_clock();
    auth::Accounts accounts(db, clock, code_delivery.sink);
    Topics topics(db, clock);
    Fragments fragments(db, clock, topics);
    Views views(db, clock);
    Digests digests(db, clock);
    Insights insights(db, clock);
    // A SQLite file is only ever opened by this service (the directory lock), so claims left by an
    // earlier run are given back at once; on a shared database they run out instead.
    std::string worker_id = new_id("w-");
    if (!shared) fragments.release_claims(std::nullopt);
    Worker::Queue queue{[&] { return fragments.claim_due(worker_id, kClaimBatch, kClaimLeaseMs, kProcessingDelayMs); },
                        [&](const std::string& id) { fragments.process(id); },
                        [&] { fragments.release_claims(worker_id); }};
    Worker worker(queue, [&] { accounts.purge_deleted_accounts(); }, kProcessingDelayMs, shared ? kSharedPollMs : 0);

    ServiceOptions options;
    if (flags.web_root) options.web_root = fs::absolute(*flags.web_root).string();
    if (flags.built_at) options.client_built_at = *flags.built_at;
    if (const char* id = env("ZORV_CAPTCHA_APP_ID")) {
      options.captcha_app_id = id;
      if (const char* url = env("ZORV_CAPTCHA_VERIFY_URL")) {
        options.captcha = auth::relay_captcha(url, id);
      } else {
        options.captcha = auth::presence_only_captcha();
        warn_unchecked_captcha();
      }
    }
    options.trusted_proxies = flags.trusted_proxies;
    options.public_origins = flags.public_origins;
    options.code_kinds = code_delivery.kinds;
    import::Importer importer(db, clock, fragments);
    App app{accounts, fragments, topics, views, worker, options, digests, insights, &db, &importer};
    Archive archive(db);
    app.archive = &archive;
    AccountZones zones(db);
    app.zones = &zones;
    store::SearchIndexer search_indexer(archive.index(), kSearchIndexIdleMs);

    GuardedServer server(flags.limits);
    server.set_socket_options(exclusive_socket_options);
    int port = flags.port;
    configure_server(server, app, port);
    errno = 0;
    if (port == 0) {
      port = server.bind_to_any_port("127.0.0.1");
      if (port < 0) throw std::runtime_error("no free port on 127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
      throw std::runtime_error(bind_failure(port, errno));
    }
    server.widen_listen_backlog();

    std::atomic<bool> listening_ended{false};
    std::thread signals([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      // httplib ignores a stop that lands before it has begun accepting, which a signal sent right
      // after the ready line does; repeat it until listening has really ended.
      while (!listening_ended.load()) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });

    std::printf("listening on http://127.0.0.1:%d\n", port);
    std::printf("data directory: %s\n", flags.data_dir.c_str());
    std::printf("database: %s\n", shared ? store::redacted_location(location).c_str() : location.c_str());
    std::printf("%s\n", code_delivery.description.c_str());
    std::fflush(stdout);
    // A stop lets the requests in hand finish (the server's threads drain their queue), then the
    // worker finishes its fragment and gives back the claims it has not processed.
    server.listen_after_bind();
    listening_ended = true;
    pthread_kill(signals.native_handle(), SIGTERM);  // wakes the thread when no signal came
    signals.join();
    worker.stop();
    search_indexer.stop();
    // Whoever keeps the service running (the desktop shell) reads this as a stop that was meant.
    std::printf("stopped\n");
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirelle-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
