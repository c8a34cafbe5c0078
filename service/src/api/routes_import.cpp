// Import endpoints: one uploaded file read into a preview of its lines, and batches of those
// lines stored as fragments of the "import" channel.
#include <semaphore>

#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"
#include "import/importer.h"
#include "import/sources.h"

namespace mirelle {

namespace {

// Reading a file holds it and its lines in memory; a few at once are plenty for one machine.
std::counting_semaphore<2> readers(2);

struct Reader {
  Reader() { readers.acquire(); }
  ~Reader() { readers.release(); }
};

Millis modified_at(const httplib::Request& req, Millis fallback) {
  if (!req.has_param("modifiedAt")) return fallback;
  try {
    long long v = std::stoll(req.get_param_value("modifiedAt"));
    return v > 0 ? v : fallback;
  } catch (...) {
    throw ApiError(400, "modifiedAt 应为毫秒数");
  }
}

}  // namespace

void add_import_routes(httplib::Server& s, App& app) {
  s.Post(kImportParsePath, [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    std::string name = req.has_param("name") ? req.get_param_value("name") : "";
    if (name.empty() || name.size() > 1000) throw ApiError(400, "缺少文件名");
    import::FileToRead file;
    file.name = name;
    file.modified_ms = modified_at(req, system_clock().now());
    Reader slot;
    file.bytes = req.body;
    file.categories = app.importer->category_names(session.user_id);
    import::Source src;
    try {
      src = import::read_source(file);
    } catch (const import::Refusal& r) {
      throw ApiError(422, r.what());
    }
    if (src.lines.empty()) throw ApiError(422, "这个文件里没有找到能导入的内容");
    send_json(res, app.importer->preview(session.user_id, name, src));
  });

  s.Post("/api/fragments/import", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    auto lines = import::incoming_lines(b);
    auto memos = import::incoming_memos(b);
    import::Stored out = app.importer->store(session.user_id, lines, memos);
    if (out.added > 0) app.worker.enqueue("");
    send_json(res, {{"added", out.added}, {"existing", out.existing}});
  });
}

}  // namespace mirelle
