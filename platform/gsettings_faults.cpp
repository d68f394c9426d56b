#include "platform/gsettings_faults.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

namespace ortavo::platform::gsettings {

namespace {

struct FaultyBackend {
  GSettingsBackend parent_instance;
  GSettingsBackend* inner;
  std::shared_ptr<SettingsFaults>* faults;  // made with the object, deleted when it is finalized
};

struct FaultyBackendClass {
  GSettingsBackendClass parent_class;
};

GType faulty_backend_get_type();

FaultyBackend* self(GSettingsBackend* backend) {
  return G_TYPE_CHECK_INSTANCE_CAST(backend, faulty_backend_get_type(), FaultyBackend);
}
GSettingsBackendClass* inner_class(GSettingsBackend* backend) {
  return G_SETTINGS_BACKEND_GET_CLASS(self(backend)->inner);
}
SettingsFaults& faults_of(GSettingsBackend* backend) { return **self(backend)->faults; }

void went_through(GSettingsBackend* backend) {
  if (auto& hook = faults_of(backend).after_write) hook();
}

GVariant* faulty_read(GSettingsBackend* backend, const gchar* key, const GVariantType* type, gboolean default_value) {
  return inner_class(backend)->read(self(backend)->inner, key, type, default_value);
}

GVariant* faulty_read_user_value(GSettingsBackend* backend, const gchar* key, const GVariantType* type) {
  auto* inner = self(backend)->inner;
  if (auto read_user = inner_class(backend)->read_user_value) return read_user(inner, key, type);
  return inner_class(backend)->read(inner, key, type, FALSE);
}

gboolean faulty_get_writable(GSettingsBackend* backend, const gchar* key) {
  return inner_class(backend)->get_writable(self(backend)->inner, key);
}

GPermission* faulty_get_permission(GSettingsBackend* backend, const gchar* path) {
  return inner_class(backend)->get_permission(self(backend)->inner, path);
}

gboolean faulty_write(GSettingsBackend* backend, const gchar* key, GVariant* value, gpointer origin_tag) {
  if (faults_of(backend).refuse_writes) {
    g_variant_unref(g_variant_ref_sink(value));  // a write takes the value's floating reference
    return FALSE;
  }
  const gboolean written = inner_class(backend)->write(self(backend)->inner, key, value, origin_tag);
  if (written) went_through(backend);
  return written;
}

void faulty_reset(GSettingsBackend* backend, const gchar* key, gpointer origin_tag) {
  if (faults_of(backend).refuse_writes) return;
  inner_class(backend)->reset(self(backend)->inner, key, origin_tag);
  went_through(backend);
}

struct Split {
  GSettingsBackend* backend;
  gpointer origin_tag;
  bool written = true;
};

gboolean write_one(gpointer key, gpointer value, gpointer data) {
  auto* split = static_cast<Split*>(data);
  if (faults_of(split->backend).refuse_writes) {
    split->written = false;
    return TRUE;  // the rest is refused too
  }
  auto* path = static_cast<const gchar*>(key);
  auto* inner = self(split->backend)->inner;
  if (value) {
    if (!inner_class(split->backend)->write(inner, path, static_cast<GVariant*>(value), split->origin_tag)) {
      split->written = false;
      return TRUE;
    }
  } else {
    inner_class(split->backend)->reset(inner, path, split->origin_tag);
  }
  went_through(split->backend);
  return FALSE;
}

gboolean faulty_write_tree(GSettingsBackend* backend, GTree* tree, gpointer origin_tag) {
  auto& faults = faults_of(backend);
  if (faults.refuse_writes) return FALSE;
  if (faults.split_change_sets) {
    Split split{backend, origin_tag};
    g_tree_foreach(tree, write_one, &split);
    return split.written;
  }
  const gboolean written = inner_class(backend)->write_tree(self(backend)->inner, tree, origin_tag);
  if (written) went_through(backend);
  return written;
}

void faulty_subscribe(GSettingsBackend* backend, const gchar* name) {
  if (auto subscribe = inner_class(backend)->subscribe) subscribe(self(backend)->inner, name);
}

void faulty_unsubscribe(GSettingsBackend* backend, const gchar* name) {
  if (auto unsubscribe = inner_class(backend)->unsubscribe) unsubscribe(self(backend)->inner, name);
}

void faulty_sync(GSettingsBackend* backend) {
  if (auto sync = inner_class(backend)->sync) sync(self(backend)->inner);
}

void faulty_finalize(GObject* object) {
  auto* backend = self(G_SETTINGS_BACKEND(object));
  g_object_unref(backend->inner);
  delete backend->faults;
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void faulty_class_init(gpointer klass, gpointer) {
  auto* backend_class = G_SETTINGS_BACKEND_CLASS(klass);
  backend_class->read = faulty_read;
  backend_class->read_user_value = faulty_read_user_value;
  backend_class->get_writable = faulty_get_writable;
  backend_class->get_permission = faulty_get_permission;
  backend_class->write = faulty_write;
  backend_class->write_tree = faulty_write_tree;
  backend_class->reset = faulty_reset;
  backend_class->subscribe = faulty_subscribe;
  backend_class->unsubscribe = faulty_unsubscribe;
  backend_class->sync = faulty_sync;
  G_OBJECT_CLASS(klass)->finalize = faulty_finalize;
}

GType faulty_backend_get_type() {
  static const GType type =
      g_type_register_static_simple(G_TYPE_SETTINGS_BACKEND, "OrtavoFaultySettingsBackend", sizeof(FaultyBackendClass),
                                    faulty_class_init, sizeof(FaultyBackend), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

GSettingsBackend* make_faulty_backend(GSettingsBackend* inner, std::shared_ptr<SettingsFaults> faults) {
  auto* backend = static_cast<FaultyBackend*>(g_object_new(faulty_backend_get_type(), nullptr));
  backend->inner = G_SETTINGS_BACKEND(g_object_ref(inner));
  backend->faults = new std::shared_ptr<SettingsFaults>(std::move(faults));
  return G_SETTINGS_BACKEND(backend);
}

}  // namespace ortavo::platform::gsettings
