#include "platform/gsettings_thread.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace ortavo::platform::gsettings {

struct SettingsThread::Loop {
  BackendMaker make_backend;
  std::once_flag started;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GSettingsBackend* backend = nullptr;
  std::thread thread;
  std::atomic<std::thread::id> id;  // the thread's, once it runs
};

namespace {

struct Job {
  const std::function<void(GSettingsBackend*)>* work;
  GSettingsBackend* backend;
  std::promise<void> done;
};

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  (*job->work)(job->backend);
  job->done.set_value();
  return G_SOURCE_REMOVE;
}

// Queued on the context even when the caller could acquire it: the work must
// run on the thread, never on the caller's.
void post(GMainContext* context, GSourceFunc function, gpointer data) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, function, data, nullptr);
  g_source_attach(source, context);
  g_source_unref(source);
}

// The kind GSettings chooses for its shared backend, found the way it finds
// it (GSETTINGS_BACKEND by name, else the one of highest priority), without
// making that backend.
GType chosen_backend_type() {
  (void)g_vfs_get_default();  // loads GIO's modules, the settings backends among them
  GIOExtensionPoint* point = g_io_extension_point_lookup(G_SETTINGS_BACKEND_EXTENSION_POINT_NAME);
  if (!point) return G_TYPE_INVALID;
  if (const char* name = g_getenv("GSETTINGS_BACKEND"))
    if (GIOExtension* named = g_io_extension_point_get_extension_by_name(point, name))
      return g_io_extension_get_type(named);
  GList* extensions = g_io_extension_point_get_extensions(point);
  return extensions ? g_io_extension_get_type(static_cast<GIOExtension*>(extensions->data)) : G_TYPE_INVALID;
}

}  // namespace

BackendMaker default_backend() {
  return [] {
    const GType type = chosen_backend_type();
    return type == G_TYPE_INVALID ? g_null_settings_backend_new() : G_SETTINGS_BACKEND(g_object_new(type, nullptr));
  };
}

BackendMaker keyfile_backend(std::filesystem::path file) {
  return [file = std::move(file)] { return g_keyfile_settings_backend_new(file.c_str(), "/", nullptr); };
}

SettingsThread::SettingsThread(BackendMaker make_backend) : loop_(std::make_unique<Loop>()) {
  loop_->make_backend = std::move(make_backend);
}

SettingsThread::~SettingsThread() {
  if (loop_->thread.joinable()) {
    post(
        loop_->context,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_->loop);
    loop_->thread.join();
  }
  g_main_loop_unref(loop_->loop);
  g_main_context_unref(loop_->context);
}

void SettingsThread::start() {
  std::call_once(loop_->started, [this] {
    std::promise<void> ready;
    auto* loop = loop_.get();
    loop->thread = std::thread([loop, &ready] {
      loop->id = std::this_thread::get_id();
      g_main_context_push_thread_default(loop->context);
      loop->backend = loop->make_backend();
      ready.set_value();
      g_main_loop_run(loop->loop);
      if (loop->backend) g_object_unref(loop->backend);
      // What the backend queued on its way out runs here, not on another thread later.
      while (g_main_context_iteration(loop->context, FALSE)) {
      }
      g_main_context_pop_thread_default(loop->context);
    });
    ready.get_future().wait();
  });
}

void SettingsThread::run(const std::function<void(GSettingsBackend*)>& work) {
  if (on_thread()) {
    work(loop_->backend);
    return;
  }
  start();
  Job job{&work, loop_->backend, {}};
  auto done = job.done.get_future();
  post(loop_->context, run_job, &job);
  done.wait();
}

bool SettingsThread::on_thread() const { return std::this_thread::get_id() == loop_->id.load(); }

void sync_backend(GSettingsBackend* backend) {
  // g_settings_sync() reaches only the process's shared backend.
  if (auto sync = G_SETTINGS_BACKEND_GET_CLASS(backend)->sync) sync(backend);
}

}  // namespace ortavo::platform::gsettings
