// The account archive as one download, written to the connection while it is read from the store.
#include <cstdio>
#include <exception>
#include <memory>

#include "api/http_server.h"
#include "export/account_archive.h"

namespace mirelle {

void add_export_routes(httplib::Server& s, App& app) {
  s.Get("/api/export/archive", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    auto archive = std::make_shared<archive::AccountArchive>(app.views, session.user_id);
    res.set_header("Content-Disposition", "attachment; filename=\"" + archive->filename() + "\"");
    res.set_header("Cache-Control", "no-store");
    // Pages of another origin (the desktop shell's) read the name only when it is exposed.
    res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
    res.set_chunked_content_provider("application/zip", [archive](size_t, httplib::DataSink& sink) {
      try {
        while (!archive->done()) {
          std::string bytes = archive->next();
          if (!bytes.empty()) return sink.write(bytes.data(), bytes.size());
        }
        sink.done();
        return true;
      } catch (const std::exception& e) {
        // Headers are already sent: ending the connection without the last chunk tells the client
        // the archive is incomplete, rather than handing it a zip that does not open.
        std::fprintf(stderr, "mirelle-service: archive export failed: %s\n", e.what());
        return false;
      }
    });
  });
}

}  // namespace mirelle
