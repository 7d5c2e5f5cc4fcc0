// Host memory mapped read-only into the emulated process: the guest reads
// the host's bytes themselves, without a copy, and neither the host's copies
// nor guest code can write there; what unicorn cannot map as it is, is
// refused.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/little_endian.h"
#include "loader/emulated_process.h"

namespace pindrel {
namespace {

struct alignas(4096) Pages {
  std::array<uint8_t, 2 * 4096> bytes{};
};

TEST(HostMemoryMapping, GuestReadsTheHostBytesThemselvesAndCannotWriteThem) {
  auto process = EmulatedProcess::Create();
  ASSERT_NE(process, nullptr);
  auto pages = std::make_unique<Pages>();
  pages->bytes[0] = 0x11;
  constexpr uint32_t at = 0x00500000;
  ASSERT_TRUE(process->MapHostReadOnly(at, pages->bytes.data(), 4096));

  std::array<uint8_t, 1> seen{};
  ASSERT_TRUE(process->CopyFromProcess(at, seen));
  EXPECT_EQ(seen[0], 0x11);
  pages->bytes[0] = 0x22;  // no copy: the guest sees the change
  ASSERT_TRUE(process->CopyFromProcess(at, seen));
  EXPECT_EQ(seen[0], 0x22);

  // Neither the host's copies nor guest code write there.
  EXPECT_FALSE(process->CopyToProcess(at + 16, std::array<uint8_t, 1>{0x33}));
  const uint32_t code = process->AllocateImage(0, 0x1000);
  ASSERT_NE(code, 0u);
  // mov dword [at], 1 ; ret
  std::array<uint8_t, 11> store{0xC7, 0x05, 0, 0, 0, 0, 1, 0, 0, 0, 0xC3};
  store_le32(store.data() + 2, at);
  ASSERT_TRUE(process->CopyToProcess(code, store));
  CallAddress(*process, code);
  EXPECT_EQ(process->LastCallOutcome(), EmulatedProcess::CallOutcome::kFaulted);
  EXPECT_EQ(pages->bytes[0], 0x22);
  EXPECT_EQ(pages->bytes[16], 0x00);
  // Reservations keep clear of the mapping.
  EXPECT_EQ(process->AllocateImage(at, 0x1000), 0u);
}

TEST(HostMemoryMapping, RefusesWhatUnicornCannotMapAsIs) {
  auto pages = std::make_unique<Pages>();
  const uint8_t* page = pages->bytes.data();
  struct Case {
    const char* what;
    uint32_t address;
    const void* host;
    uint32_t size;
  };
  const Case cases[] = {
      {"address off a page", 0x00500010, page, 4096},
      {"size off a page", 0x00500000, page, 100},
      {"host memory off a page", 0x00500000, page + 8, 4096},
      {"nothing", 0x00500000, page, 0},
      {"no host memory", 0x00500000, nullptr, 4096},
      {"below the lowest address", 0x00001000, page, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto process = EmulatedProcess::Create();
    ASSERT_NE(process, nullptr);
    EXPECT_FALSE(process->MapHostReadOnly(c.address, c.host, c.size));
    std::array<uint8_t, 1> seen{};
    EXPECT_FALSE(process->CopyFromProcess(c.address & ~0xFFFu, seen)) << "something was mapped";
  }
  // Ranges taken already: the stack, and a mapping made before.
  auto process = EmulatedProcess::Create();
  EXPECT_FALSE(process->MapHostReadOnly(EmulatedProcess::kStackBase, page, 4096));
  ASSERT_TRUE(process->MapHostReadOnly(0x00500000, page, 8192));
  EXPECT_FALSE(process->MapHostReadOnly(0x00501000, page, 4096));
}

}  // namespace
}  // namespace pindrel
