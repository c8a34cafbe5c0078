// The PostgreSQL client library is loaded when a PostgreSQL database is first opened, not when
// the program starts: a desktop install keeps its notebook in SQLite and need not carry libpq.
// These definitions stand in for the library's own and forward to it once loaded; without it,
// connecting fails with a message that names the missing package. The program is not linked
// against libpq, so a call to a libpq function that is not defined here fails the link: add it.

#include <dlfcn.h>
#include <libpq-fe.h>

#include <mutex>

namespace {

constexpr const char* kMissing =
    "PostgreSQL support needs the client library libpq.so.5, which is not installed (Debian: apt-get install libpq5)\n";

struct Libpq {
  decltype(&PQconnectdb) connectdb = nullptr;
  decltype(&PQfinish) finish = nullptr;
  decltype(&PQstatus) status = nullptr;
  decltype(&PQtransactionStatus) transaction_status = nullptr;
  decltype(&PQerrorMessage) error_message = nullptr;
  decltype(&PQexec) exec = nullptr;
  decltype(&PQprepare) prepare = nullptr;
  decltype(&PQexecPrepared) exec_prepared = nullptr;
  decltype(&PQresultStatus) result_status = nullptr;
  decltype(&PQresultErrorMessage) result_error_message = nullptr;
  decltype(&PQresultErrorField) result_error_field = nullptr;
  decltype(&PQntuples) ntuples = nullptr;
  decltype(&PQgetvalue) getvalue = nullptr;
  decltype(&PQgetlength) getlength = nullptr;
  decltype(&PQgetisnull) getisnull = nullptr;
  decltype(&PQcmdTuples) cmd_tuples = nullptr;
  decltype(&PQclear) clear = nullptr;
  bool loaded = false;
};

template <class F>
bool bind(void* handle, const char* name, F& to) {
  to = reinterpret_cast<F>(::dlsym(handle, name));
  return to != nullptr;
}

Libpq load() {
  Libpq l;
  void* handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return l;
  l.loaded = bind(handle, "PQconnectdb", l.connectdb) && bind(handle, "PQfinish", l.finish) &&
             bind(handle, "PQstatus", l.status) && bind(handle, "PQtransactionStatus", l.transaction_status) &&
             bind(handle, "PQerrorMessage", l.error_message) && bind(handle, "PQexec", l.exec) &&
             bind(handle, "PQprepare", l.prepare) && bind(handle, "PQexecPrepared", l.exec_prepared) &&
             bind(handle, "PQresultStatus", l.result_status) &&
             bind(handle, "PQresultErrorMessage", l.result_error_message) &&
             bind(handle, "PQresultErrorField", l.result_error_field) && bind(handle, "PQntuples", l.ntuples) &&
             bind(handle, "PQgetvalue", l.getvalue) && bind(handle, "PQgetlength", l.getlength) &&
             bind(handle, "PQgetisnull", l.getisnull) && bind(handle, "PQcmdTuples", l.cmd_tuples) &&
             bind(handle, "PQclear", l.clear);
  return l;
}

const Libpq& libpq() {
  static const Libpq l = load();
  return l;
}

char empty[] = "";

}  // namespace

// Only a connection that was made can reach the calls below PQconnectdb; each still answers
// harmlessly when the library is missing.
extern "C" {

PGconn* PQconnectdb(const char* conninfo) { return libpq().loaded ? libpq().connectdb(conninfo) : nullptr; }
void PQfinish(PGconn* conn) {
  if (conn && libpq().loaded) libpq().finish(conn);
}
ConnStatusType PQstatus(const PGconn* conn) {
  return conn && libpq().loaded ? libpq().status(conn) : CONNECTION_BAD;
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
  return conn && libpq().loaded ? libpq().transaction_status(conn) : PQTRANS_UNKNOWN;
}
char* PQerrorMessage(const PGconn* conn) {
  if (!libpq().loaded) return const_cast<char*>(kMissing);
  return libpq().error_message(conn);
}
PGresult* PQexec(PGconn* conn, const char* query) { return libpq().loaded ? libpq().exec(conn, query) : nullptr; }
PGresult* PQprepare(PGconn* conn, const char* name, const char* query, int n, const Oid* types) {
  return libpq().loaded ? libpq().prepare(conn, name, query, n, types) : nullptr;
}
PGresult* PQexecPrepared(PGconn* conn, const char* name, int n, const char* const* values, const int* lengths,
                         const int* formats, int result_format) {
  return libpq().loaded ? libpq().exec_prepared(conn, name, n, values, lengths, formats, result_format) : nullptr;
}
ExecStatusType PQresultStatus(const PGresult* res) {
  return libpq().loaded ? libpq().result_status(res) : PGRES_FATAL_ERROR;
}
char* PQresultErrorMessage(const PGresult* res) {
  return libpq().loaded ? libpq().result_error_message(res) : const_cast<char*>(kMissing);
}
char* PQresultErrorField(const PGresult* res, int field) {
  return libpq().loaded ? libpq().result_error_field(res, field) : nullptr;
}
int PQntuples(const PGresult* res) { return libpq().loaded ? libpq().ntuples(res) : 0; }
char* PQgetvalue(const PGresult* res, int row, int column) {
  return libpq().loaded ? libpq().getvalue(res, row, column) : empty;
}
int PQgetlength(const PGresult* res, int row, int column) {
  return libpq().loaded ? libpq().getlength(res, row, column) : 0;
}
int PQgetisnull(const PGresult* res, int row, int column) {
  return libpq().loaded ? libpq().getisnull(res, row, column) : 1;
}
char* PQcmdTuples(PGresult* res) { return libpq().loaded ? libpq().cmd_tuples(res) : empty; }
void PQclear(PGresult* res) {
  if (res && libpq().loaded) libpq().clear(res);
}

}  // extern "C"
