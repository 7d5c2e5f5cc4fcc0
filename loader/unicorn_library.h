// The unicorn functions the emulated process calls, from libunicorn loaded
// at run time with dlopen into a scope of its own.
//
// Debian's libunicorn.so.2 carries its own copy of part of GLib under GLib's
// names (g_hash_table_new, g_malloc, g_tree_*, ... and crc32), and exports
// them. Linked at load time, those copies would sit in the program's global
// symbol scope, where GTK (Qt's GTK platform theme loads it on GNOME and
// every GTK-based desktop) binds some of its GLib calls to them and some to
// the real GLib: two hash-table layouts meet and the program dies before its
// first window. Loaded here, with RTLD_LOCAL, unicorn's exports stay out of
// the global scope, so nobody else can bind to them; with RTLD_DEEPBIND its
// own calls go to its own copies first. (A sanitizer's run time refuses
// RTLD_DEEPBIND; in such a build GLib is made global first, and unicorn's
// GLib calls all go to the real GLib, every one to the same copy.)
//
//   const UnicornLibrary* uc = unicorn_library();
//   if (uc == nullptr) fail(unicorn_load_error());
//   uc->open(UC_ARCH_X86, UC_MODE_32, &engine);
#pragma once

#include <string>

#include <unicorn/unicorn.h>

namespace pindrel {

// One pointer per unicorn function the loader uses, with unicorn's own
// signature; all of them are set in a table that unicorn_library() hands out.
struct UnicornLibrary {
  decltype(&::uc_open) open;
  decltype(&::uc_close) close;
  decltype(&::uc_strerror) strerror;
  decltype(&::uc_mem_map) mem_map;
  decltype(&::uc_mem_map_ptr) mem_map_ptr;
  decltype(&::uc_mem_unmap) mem_unmap;
  decltype(&::uc_mem_read) mem_read;
  decltype(&::uc_mem_write) mem_write;
  decltype(&::uc_reg_read) reg_read;
  decltype(&::uc_reg_write) reg_write;
  decltype(&::uc_hook_add) hook_add;
  decltype(&::uc_context_alloc) context_alloc;
  decltype(&::uc_context_save) context_save;
  decltype(&::uc_context_restore) context_restore;
  decltype(&::uc_context_free) context_free;
  decltype(&::uc_emu_start) emu_start;
  decltype(&::uc_emu_stop) emu_stop;
  decltype(&::uc_ctl) ctl;
};

// The table, loaded on the first call and kept for the life of the process;
// nullptr when the library cannot be loaded or lacks one of the functions
// (then every later call answers the same, and unicorn_load_error says why).
// Safe to call from any thread.
const UnicornLibrary* LoadedUnicornLibrary();

// Why LoadedUnicornLibrary() gave nullptr ("libunicorn.so.2: cannot open shared
// object file ..."); empty when it loaded.
std::string UnicornLoadError();

// unicorn's text for an error code; the code's number when the library is
// not loaded ("unicorn error 6").
std::string UnicornErrorText(uc_err error);

// The file the table is loaded from: unicorn's run-time name for the API
// version its header describes.
inline constexpr const char* kUnicornLibraryName = "libunicorn.so.2";
static_assert(UC_API_MAJOR == 2, "kUnicornLibraryName names the library of unicorn's API 2");

}  // namespace pindrel
