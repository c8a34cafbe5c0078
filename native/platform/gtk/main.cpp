// The desktop shell's entry point on Linux.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/config.h"
#include "app/lifecycle.h"
#include "autostart/autostart.h"
#include "diag/log.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/web_context.h"
#include "service_launch/posix_host.h"
#include "service_launch/service_events.h"
#include "service_launch/supervisor.h"

namespace {

struct Runtime {
  mirelle::Env env = mirelle::process_env();
  std::unique_ptr<mirelle::gtk::GtkPlatform> platform;
  std::unique_ptr<mirelle::App> app;
  std::unique_ptr<mirelle::service_launch::ServiceEvents> service_events;
  bool started = false;
};

void on_startup(GApplication* application, Runtime* rt) {
  // Before the pages load, so that their first pull finds the service.
  const std::string program = mirelle::service_launch::own_program();
  const std::string program_dir = program.substr(0, program.rfind('/'));
  mirelle::service_launch::PosixHost host;
  std::optional<mirelle::service_launch::Started> started;
  mirelle::service_launch::ensure_local_service(rt->env, mirelle::app_log, host, program_dir, {}, &started);

  rt->platform = std::make_unique<mirelle::gtk::GtkPlatform>(GTK_APPLICATION(application), rt->env);
  rt->platform->set_tray_icon_dir(mirelle::gtk::use_app_icons(program_dir));
  if (!rt->platform->create_windows()) {
    std::fprintf(stderr, "mirelle: creating the application context failed\n");
    std::exit(1);
  }
  rt->app.reset(new mirelle::App{*rt->platform, mirelle::app_log, rt->env, {}, {}, {}, {}});
  rt->platform->set_close_handler([rt](std::string_view label) { mirelle::on_close_request(*rt->app, label); });
  if (auto failure = mirelle::setup(*rt->app)) {
    std::fprintf(stderr, "mirelle: building the application failed: %s\n", failure->c_str());
    std::exit(1);
  }
  mirelle::autostart::register_listeners(*rt->app, program);
  rt->service_events = std::make_unique<mirelle::service_launch::ServiceEvents>(*rt->app);
  if (started) {
    // Blocks in waitpid for as long as the service runs; the process exit ends it.
    std::thread([events = rt->service_events.get(), started = *started, policy = mirelle::service_launch::restart_policy(rt->env)] {
      mirelle::service_launch::PosixHost host;
      mirelle::service_launch::supervise(started, mirelle::app_log, host,
                                         [events](mirelle::service_launch::ServiceState s) { events->report(s); }, policy);
    }).detach();
  }
}

// The first activation is the start itself; every later one is the program being started again.
void on_activate(GApplication*, Runtime* rt) {
  if (!rt->started) {
    rt->started = true;
    return;
  }
  mirelle::on_reopen(*rt->app, rt->platform->any_window_visible());
}

gboolean on_terminate(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  mirelle::gtk::prepare_web_process_environment();
  Runtime rt;
  // The global grab and focus return speak X11; under Wayland the shell runs through XWayland.
  gdk_set_allowed_backends("x11");
  GtkApplication* application = gtk_application_new(std::string(mirelle::kBundleId).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_set_application_name(std::string(mirelle::kProductName).c_str());
  // WM_CLASS "Mirelle" whatever the program file is called: the desktop entry's StartupWMClass.
  gdk_set_program_class(std::string(mirelle::kProductName).c_str());
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &rt);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &rt);
  g_unix_signal_add(SIGTERM, on_terminate, application);
  g_unix_signal_add(SIGINT, on_terminate, application);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  if (status == 0 && rt.platform) status = rt.platform->exit_status();
  // Windows are never destroyed while the process lives; leave them to the process exit.
  return status;
}
