#include "loader/unicorn_library.h"

#include <dlfcn.h>

#include <mutex>

namespace pindrel {

namespace {

struct Loaded {
  UnicornLibrary table{};
  bool ok = false;
  std::string error;
};

// dlopen's flags for unicorn; see the header for why each one is there.
int OpenFlags() {
#if defined(PINDREL_SANITIZER_BUILD)
  return RTLD_NOW | RTLD_LOCAL;
#else
  return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
}

// Without RTLD_DEEPBIND unicorn's GLib-named calls bind to whatever the
// global scope offers first. GLib is made part of it here, before unicorn
// is loaded, so that all of them go to the real GLib whether or not
// something in the process had loaded it already. A process without GLib
// gets unicorn's own copies for all of them, which is as consistent.
void PutGlibAhead() {
#if defined(PINDREL_SANITIZER_BUILD)
  // Kept open for the life of the process, as unicorn is.
  (void)dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
#endif
}

template <typename Pointer>
bool Resolve(void* handle, const char* name, Pointer& out, std::string& error) {
  dlerror();  // clears a former error
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    const char* why = dlerror();
    error = std::string(kUnicornLibraryName) + ": " + (why != nullptr ? why : std::string(name) + " is null");
    return false;
  }
  out = reinterpret_cast<Pointer>(symbol);
  return true;
}

Loaded Load() {
  Loaded loaded;
  PutGlibAhead();
  // The handle is never closed: engines and their hooks live until exit.
  void* handle = dlopen(kUnicornLibraryName, OpenFlags());
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = why != nullptr ? why : std::string(kUnicornLibraryName) + ": cannot be loaded";
    return loaded;
  }
  UnicornLibrary& t = loaded.table;
  std::string& e = loaded.error;
  loaded.ok = Resolve(handle, "uc_open", t.open, e) && Resolve(handle, "uc_close", t.close, e) &&
              Resolve(handle, "uc_strerror", t.strerror, e) && Resolve(handle, "uc_mem_map", t.mem_map, e) &&
              Resolve(handle, "uc_mem_map_ptr", t.mem_map_ptr, e) &&
              Resolve(handle, "uc_mem_unmap", t.mem_unmap, e) && Resolve(handle, "uc_mem_read", t.mem_read, e) &&
              Resolve(handle, "uc_mem_write", t.mem_write, e) && Resolve(handle, "uc_reg_read", t.reg_read, e) &&
              Resolve(handle, "uc_reg_write", t.reg_write, e) && Resolve(handle, "uc_hook_add", t.hook_add, e) &&
              Resolve(handle, "uc_context_alloc", t.context_alloc, e) &&
              Resolve(handle, "uc_context_save", t.context_save, e) &&
              Resolve(handle, "uc_context_restore", t.context_restore, e) &&
              Resolve(handle, "uc_context_free", t.context_free, e) &&
              Resolve(handle, "uc_emu_start", t.emu_start, e) && Resolve(handle, "uc_emu_stop", t.emu_stop, e) &&
              Resolve(handle, "uc_ctl", t.ctl, e);
  if (loaded.ok) loaded.error.clear();
  return loaded;
}

const Loaded& Library() {
  static const Loaded kLoaded = Load();  // once, thread-safe
  return kLoaded;
}

}  // namespace

const UnicornLibrary* LoadedUnicornLibrary() {
  const Loaded& loaded = Library();
  return loaded.ok ? &loaded.table : nullptr;
}

std::string UnicornLoadError() { return Library().error; }

std::string UnicornErrorText(uc_err error) {
  if (const UnicornLibrary* uc = LoadedUnicornLibrary()) return uc->strerror(error);
  return "unicorn error " + std::to_string(static_cast<int>(error));
}

}  // namespace pindrel
