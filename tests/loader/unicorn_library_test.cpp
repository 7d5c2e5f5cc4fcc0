// unicorn is loaded into a scope of its own: the table is complete, the
// engine works through it, and none of the library's exports (its GLib
// copies above all) can be reached through the process's global scope.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "loader/unicorn_library.h"

namespace pindrel {
namespace {

TEST(UnicornLibrary, LoadsEveryFunctionAndRunsAnEngine) {
  const UnicornLibrary* uc = LoadedUnicornLibrary();
  ASSERT_NE(uc, nullptr) << UnicornLoadError();
  EXPECT_EQ(UnicornLoadError(), "");
  EXPECT_EQ(LoadedUnicornLibrary(), uc);  // loaded once

  uc_engine* engine = nullptr;
  ASSERT_EQ(uc->open(UC_ARCH_X86, UC_MODE_32, &engine), UC_ERR_OK);
  ASSERT_EQ(uc->mem_map(engine, 0x10000, 0x1000, UC_PROT_ALL), UC_ERR_OK);
  const uint8_t code[] = {0x40, 0x40};  // inc eax; inc eax
  ASSERT_EQ(uc->mem_write(engine, 0x10000, code, sizeof code), UC_ERR_OK);
  uint32_t eax = 40;
  ASSERT_EQ(uc->reg_write(engine, UC_X86_REG_EAX, &eax), UC_ERR_OK);
  ASSERT_EQ(uc->emu_start(engine, 0x10000, 0x10000 + sizeof code, 0, 0), UC_ERR_OK);
  ASSERT_EQ(uc->reg_read(engine, UC_X86_REG_EAX, &eax), UC_ERR_OK);
  EXPECT_EQ(eax, 42u);
  EXPECT_EQ(uc->close(engine), UC_ERR_OK);
}

TEST(UnicornLibrary, ExportsStayOutOfTheGlobalScope) {
  ASSERT_NE(LoadedUnicornLibrary(), nullptr) << UnicornLoadError();
  // uc_open only unicorn has; g_tree_new and crc32 stand for the copies of
  // other libraries' functions that it carries. Found through the global
  // scope, these would come from unicorn only if it had joined it (the test
  // links neither GLib nor zlib: a hit would be unicorn's copy).
  for (const char* name : {"uc_open", "uc_emu_start", "g_tree_new", "g_hash_table_new", "crc32"}) {
    Dl_info info{};
    void* found = dlsym(RTLD_DEFAULT, name);
    const bool from_unicorn = found != nullptr && dladdr(found, &info) != 0 && info.dli_fname != nullptr &&
                              std::string(info.dli_fname).find("libunicorn") != std::string::npos;
    EXPECT_FALSE(from_unicorn) << name << " resolves to " << info.dli_fname;
  }
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "uc_open"), nullptr);
}

TEST(UnicornLibrary, ErrorTextsComeFromTheLibrary) {
  ASSERT_NE(LoadedUnicornLibrary(), nullptr) << UnicornLoadError();
  EXPECT_EQ(UnicornErrorText(UC_ERR_READ_UNMAPPED), LoadedUnicornLibrary()->strerror(UC_ERR_READ_UNMAPPED));
  EXPECT_NE(UnicornErrorText(UC_ERR_READ_UNMAPPED), UnicornErrorText(UC_ERR_OK));
}

}  // namespace
}  // namespace pindrel
