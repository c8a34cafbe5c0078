// The desktop shell's entry point on Linux.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/config.h"
#include "app/lifecycle.h"
#include "autostart/autostart.h"
#include "clipboard/clipboard_watch.h"
#include "diag/log.h"
#include "hotkey/hotkey_route.h"
#include "notify/memo_notices.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/owned.h"
#include "platform/gtk/session_bus.h"
#include "platform/gtk/tray_fallback.h"
#include "platform/gtk/web_context.h"
#include "platform/linux/posix_host.h"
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
  rt->app.reset(new mirelle::App{.platform = *rt->platform, .log = mirelle::app_log, .env = rt->env});
  rt->platform->set_close_handler([rt](std::string_view label) {
    mirelle::on_close_request(*rt->app, label);
    if (label == mirelle::kMainLabel && !rt->platform->tray_icon_shown()) mirelle::gtk::explain_closed_without_tray(rt->env);
  });
  mirelle::start_hotkey_route(*rt->app);
  if (auto failure = mirelle::setup(*rt->app)) {
    std::fprintf(stderr, "mirelle: building the application failed: %s\n", failure->c_str());
    std::exit(1);
  }
  mirelle::autostart::register_listeners(*rt->app, program);
  mirelle::notify::register_listeners(*rt->app);
  mirelle::clipboard::register_listeners(*rt->app);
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
void on_activate(Runtime* rt) {
  if (!rt->started) {
    rt->started = true;
    return;
  }
  mirelle::on_reopen(*rt->app, rt->platform->any_window_visible());
}

// Whether an instance of the shell runs in this session (it owns the application id on the bus).
bool instance_running() { return mirelle::gtk::session_bus_name_owned(std::string(mirelle::kBundleId).c_str()); }

// In the process just started, before it becomes the instance or hands its command line to the
// running one. `--quit` with nothing running must not start the application only to end it.
gint on_local_options(GApplication*, GVariantDict* options, Runtime*) {
  if (g_variant_dict_contains(options, "quit") && !instance_running()) {
    std::fprintf(stderr, "mirelle: not running\n");
    return 0;
  }
  return -1;
}

// The token of the launcher (a desktop shortcut, an application menu) that started this command:
// with it the window manager lets the window it brings up take the focus.
std::string activation_token(GApplicationCommandLine* command_line) {
  GVariant* data = g_application_command_line_get_platform_data(command_line);
  std::string token;
  if (data) {
    const char* value = nullptr;
    if (g_variant_lookup(data, "desktop-startup-id", "&s", &value) && value) token = value;
    if (token.empty() && g_variant_lookup(data, "activation-token", "&s", &value) && value) token = value;
    g_variant_unref(data);
  }
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (!token.empty()) break;
    const char* env = g_application_command_line_getenv(command_line, name);
    if (env) token = env;
  }
  return token;
}

// In the running instance, for its own start and for every later `mirelle [option]`. The
// window commands work like the tray's items; with nothing running, the program starts first.
gint on_command_line(GApplication*, GApplicationCommandLine* command_line, Runtime* rt) {
  GVariantDict* options = g_application_command_line_get_options_dict(command_line);
  if (g_variant_dict_contains(options, "quit")) {
    mirelle::app_log("quit asked for on the command line");
    mirelle::on_tray_item(*rt->app, "quit");
    return 0;
  }
  const bool toggle = g_variant_dict_contains(options, "toggle-capture");
  const bool show_main = g_variant_dict_contains(options, "show-main");
  if (!toggle && !show_main) {
    on_activate(rt);
    return 0;
  }
  rt->started = true;
  rt->platform->use_activation_token(activation_token(command_line));
  mirelle::app_log(toggle ? "toggle capture asked for on the command line" : "show main asked for on the command line");
  mirelle::on_tray_item(*rt->app, toggle ? "show_capture" : "open_main");
  return 0;
}

gboolean on_terminate(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  mirelle::gtk::prepare_web_process_environment();
  Runtime rt;
  // Natively on a Wayland display where one is named, else on X11. Without WAYLAND_DISPLAY GDK
  // would try the default socket name, which may belong to a compositor we were not started in.
  const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
  gdk_set_allowed_backends(wayland_display && *wayland_display ? "wayland,x11" : "x11");
  // The command's environment comes along: the launcher's activation token is in it.
  const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT);
  GtkApplication* application = gtk_application_new(std::string(mirelle::kBundleId).c_str(), flags);
  g_application_add_main_option(G_APPLICATION(application), "quit", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                "End the running Mirelle", nullptr);
  g_application_add_main_option(G_APPLICATION(application), "toggle-capture", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                "Show the Capture window, or hide it (as the hotkey does); starts Mirelle if needed", nullptr);
  g_application_add_main_option(G_APPLICATION(application), "show-main", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                "Bring the Main window forward; starts Mirelle if needed", nullptr);
  g_set_application_name(std::string(mirelle::kProductName).c_str());
  // WM_CLASS "Mirelle" whatever the program file is called: the desktop entry's StartupWMClass.
  gdk_set_program_class(std::string(mirelle::kProductName).c_str());
  // The application is never freed; its handlers reach `rt` and go before it.
  mirelle::gtk::SignalConnection connections[] = {
      mirelle::gtk::connect_signal(application, "startup", G_CALLBACK(on_startup), &rt),
      mirelle::gtk::connect_signal(application, "handle-local-options", G_CALLBACK(on_local_options), &rt),
      mirelle::gtk::connect_signal(application, "command-line", G_CALLBACK(on_command_line), &rt),
  };
  g_unix_signal_add(SIGTERM, on_terminate, application);
  g_unix_signal_add(SIGINT, on_terminate, application);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  if (status == 0 && rt.platform) status = rt.platform->exit_status();
  // Windows are never destroyed while the process lives; leave them to the process exit.
  return status;
}
