// The skin engine as the program stores and runs it, on the real emulated
// process: the image (a relocatable DLL whose entry fills its uninitialised
// section, a few undecorated exports, imports by name only), the stored
// skins mapped without a copy, and the engine's own checks, which refuse a
// malformed skin before any call to its host.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/skin_attach.h"
#include "app/skin_host.h"
#include "foundation/little_endian.h"
#include "loader/pe_format.h"
#include "resources/skin_engine/skin_table.h"
#include "resources/skin_engine/stored_skins.h"
#include "tests/app/skin_attach_fixture.h"

extern "C" {
#include "resources/skin_engine/skin_format.h"
}

namespace pindrel {
namespace {

using testing::bytes_of;
using testing::guest_bytes;
using testing::le32;
using testing::look;
using testing::put_le32;
using testing::SkinAttach;
using testing::table_rows;

// --- the engine image -------------------------------------------------------

TEST_F(SkinAttach, StoredEngineIsARelocatableDllWhoseEntryFillsItsUninitialisedSection) {
  // A relocatable DLL needs both the DLL flag in the file header and a non-empty base relocation
  // directory; the test checks the loaded headers for each.
  const auto& nt = skinLoader->NtHeaders();
  EXPECT_NE(nt.FileHeader.Characteristics & pe::kFileDll, 0);
  EXPECT_GT(nt.OptionalHeader.DataDirectory[pe::kDirectoryBaseRelocation].Size, 0u);

  // The size check comes before the memcmp so that an image shorter than two bytes fails the
  // assertion instead of being read past its end.
  const ByteArray image = SkinEngineImage();
  ASSERT_GE(image.size(), 2u);
  EXPECT_EQ(std::memcmp(image.data(), "MZ", 2), 0);

  // A section without raw data: zero in the file, filled by the entry
  // routine once loaded (the engine's state with its CRC table).
  const uint32_t base = skinLoader->GetImageBase();
  // A section with a virtual size but no raw data takes no bytes in the file. After loading, any
  // non-zero byte in its guest memory can only have been written by the entry routine. `found`
  // keeps the test from passing when no such section exists.
  bool found = false;
  for (const auto& s : skinLoader->SectionTable()) {
    if (s.SizeOfRawData != 0 || s.VirtualSize == 0) continue;
    found = true;
    const std::vector<uint8_t> bytes = guest_bytes(base + s.VirtualAddress, s.VirtualSize);
    EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }));
  }
  EXPECT_TRUE(found) << "no section without raw data";
}

TEST_F(SkinAttach, EngineExportsAFewNamesInAscendingOrderAndImportsByNameOnly) {
  const uint32_t base = skinLoader->GetImageBase();
  const auto& dirs = skinLoader->NtHeaders().OptionalHeader.DataDirectory;

  // Exports: names ascending, each name's ordinal index its position.
  const std::vector<uint8_t> ed = guest_bytes(base + dirs[pe::kDirectoryExport].VirtualAddress, 40);
  // The offsets follow the PE export directory: 24 is the count of names, 32 the RVA of the name
  // table and 36 the RVA of the ordinal table. That is why 40 bytes are read.
  const uint32_t names = le32(ed, 24);
  ASSERT_GE(names, 3u);
  ASSERT_LE(names, 8u);
  const std::vector<uint8_t> name_rvas = guest_bytes(base + le32(ed, 32), 4 * names);
  const std::vector<uint8_t> ordinals = guest_bytes(base + le32(ed, 36), 2 * names);
  std::vector<std::string> exported;
  for (uint32_t i = 0; i < names; ++i) {
    exported.push_back(SkinProcess()->ReadString(base + le32(name_rvas, 4 * i), 64).value_or(""));
    // Ordinal slot i must equal i, so the i-th name maps to the i-th function.
    EXPECT_EQ(load_le16(ordinals.data() + 2 * i), i);
    // An '@' in a name would mark a decorated name, such as the stdcall form Name@8.
    EXPECT_EQ(exported.back().find('@'), std::string::npos) << exported.back() << " is decorated";
  }
  // std::string comparison orders the names byte by byte.
  EXPECT_TRUE(std::is_sorted(exported.begin(), exported.end()));
  EXPECT_NE(std::find(exported.begin(), exported.end(), "SkinH_AttachRes"), exported.end());

  // Imports: every entry of every lookup table names its procedure.
  std::set<std::string> modules;
  // Each import descriptor is 20 bytes long. The loop ends at the first descriptor whose
  // FirstThunk (offset 16) is zero, which is the terminating entry.
  for (uint32_t at = dirs[pe::kDirectoryImport].VirtualAddress;; at += 20) {
    const std::vector<uint8_t> d = guest_bytes(base + at, 20);
    if (le32(d, 16) == 0) break;
    modules.insert(SkinProcess()->ReadString(base + le32(d, 12), 64).value_or(""));
    // Offset 0 is the lookup table RVA. Without one, no entry could be checked for name or
    // ordinal.
    ASSERT_NE(le32(d, 0), 0u) << "no lookup table";
    for (uint32_t t = le32(d, 0);; t += 4) {
      const uint32_t entry = le32(guest_bytes(base + t, 4), 0);
      if (entry == 0) break;
      // A set high bit in a 32-bit thunk means an import by ordinal. Each entry must have it
      // clear.
      EXPECT_EQ(entry & pe::kOrdinalFlag32, 0u) << "import by ordinal";
    }
  }
  // Comparing sets ignores order and duplicates, so a module imported by two descriptors still
  // matches.
  EXPECT_EQ(modules, (std::set<std::string>{"PINDRELSKIN.DLL", "USER32.dll"}));
}

// --- the stored skins -------------------------------------------------------

TEST_F(SkinAttach, StoredSkinsLieBackToBackInNumberOrderInWholeAlignedPages) {
  // The skin data must start on a 4096-byte boundary and span a whole number of pages.
  const std::span<const uint8_t> data = SkinData();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.data()) % 4096, 0u);
  EXPECT_EQ(data.size() % 4096, 0u);
  const auto rows = table_rows();
  ASSERT_EQ(rows.size(), std::size_t{kSkinCount});
  // `next` is where the following skin must begin. Skin n is blob n-1, and each blob must start
  // exactly where the one before it ended, leaving no gap.
  const uint8_t* next = data.data();
  for (int n = 1; n <= kSkinCount; ++n) {
    const auto blob = SkinBlobs()[n - 1];
    SCOPED_TRACE(n);
    EXPECT_EQ(blob.data(), next);
    ASSERT_GE(blob.size(), 4u);
    EXPECT_EQ(std::memcmp(blob.data(), ".SHE", 4), 0);
    // Each stored blob must match, byte for byte, what BuildSkin produces from the same table row.
    EXPECT_EQ(bytes_of(blob), skins::BuildSkin(rows[n - 1]));
    next = blob.data() + blob.size();
  }
  // The same bytes, read by the guest from the mapping.
  EXPECT_EQ(guest_bytes(kSkinDataAddress, data.size()), bytes_of(data));
}

// --- the engine's checks --------------------------------------------------------

struct Malformed {
  // Label for SCOPED_TRACE.
  const char* what;
  // Edits a copy of skin 1 and gives the length to pass.
  uint32_t (*edit)(std::vector<uint8_t>& skin);
  // A case with SHE_OK is the control, which must attach.
  uint32_t error;  // SkinH_LastError afterwards
};

uint32_t whole(std::vector<uint8_t>& s) { return static_cast<uint32_t>(s.size()); }
// Resealing after an edit makes the checksum match again. The engine then reaches the check under
// test instead of stopping at SHE_ERR_CHECKSUM.
uint32_t resealed(std::vector<uint8_t>& s) {
  skins::SealSkin(s);
  return whole(s);
}

const Malformed kMalformed[] = {
    {"the skin as stored (control)", [](std::vector<uint8_t>& s) { return whole(s); }, SHE_OK},
    {"one byte short of its stored length",
     [](std::vector<uint8_t>& s) { return whole(s) - 1; }, SHE_ERR_LENGTH},
    {"cut inside the header", [](std::vector<uint8_t>&) { return uint32_t{16}; }, SHE_ERR_TOO_SHORT},
    {"cut before its frame block, length and checksum made to match",
     [](std::vector<uint8_t>& s) {
       // Dropping 8 bytes and rewriting the stored length lets the length and checksum checks
       // pass, so only the frame check can fail.
       s.resize(s.size() - 8);
       put_le32(s, SHE_LENGTH_OFFSET, static_cast<uint32_t>(s.size()));
       return resealed(s);
     },
     SHE_ERR_FRAME},
    {"colour table beyond the end",
     [](std::vector<uint8_t>& s) {
       put_le32(s, SHE_COLOURS_OFFSET, static_cast<uint32_t>(s.size()));
       return resealed(s);
     },
     SHE_ERR_COLOUR_TABLE},
    {"colour table offset that wraps around",
     [](std::vector<uint8_t>& s) {
       // An offset this large wraps around 32 bits once a size is added. For example, 0xFFFFFFF8 +
       // 8 gives 0.
       put_le32(s, SHE_COLOURS_OFFSET, 0xFFFFFFF8u);
       return resealed(s);
     },
     SHE_ERR_COLOUR_TABLE},
    {"frame block one byte past the end",
     [](std::vector<uint8_t>& s) {
       // The frame then ends one byte past the buffer. With size 200 and a frame size of 16, the
       // offset is 185 and the frame ends at 201.
       put_le32(s, SHE_FRAME_OFFSET, static_cast<uint32_t>(s.size()) - SHE_FRAME_SIZE + 1);
       return resealed(s);
     },
     SHE_ERR_FRAME},
    {"name at the end", [](std::vector<uint8_t>& s) {
       // An offset equal to the size leaves no byte for the name.
       put_le32(s, SHE_NAME_OFFSET, static_cast<uint32_t>(s.size()));
       return resealed(s);
     },
     SHE_ERR_NAME},
    {"name inside the header", [](std::vector<uint8_t>& s) {
       // Offset 4 points inside the header.
       put_le32(s, SHE_NAME_OFFSET, 4);
       return resealed(s);
     },
     SHE_ERR_NAME},
    {"wrong magic", [](std::vector<uint8_t>& s) {
       // This changes the second byte of the ".SHE" magic.
       s[1] = 'X';
       return resealed(s);
     },
     SHE_ERR_MAGIC},
    {"unknown version", [](std::vector<uint8_t>& s) {
       s[SHE_VERSION_OFFSET] = 2;
       return resealed(s);
     },
     SHE_ERR_VERSION},
    {"a colour changed after sealing", [](std::vector<uint8_t>& s) {
       // No reseal here, so the flipped bit must be caught by the checksum.
       s[le32(s, SHE_COLOURS_OFFSET) + 4] ^= 0x01;
       return whole(s);
     },
     SHE_ERR_CHECKSUM},
    {"no colours", [](std::vector<uint8_t>& s) {
       put_le32(s, SHE_COLOUR_COUNT_OFFSET, 0);
       return resealed(s);
     },
     SHE_ERR_COLOUR_COUNT},
    {"a COLOR_ index past the last", [](std::vector<uint8_t>& s) {
       // The table's first word becomes one past SHE_MAX_SYS_COLOR.
       put_le32(s, le32(s, SHE_COLOURS_OFFSET), SHE_MAX_SYS_COLOR + 1);
       return resealed(s);
     },
     SHE_ERR_COLOUR_VALUE},
    {"an unknown frame style", [](std::vector<uint8_t>& s) {
       // The first word of the frame block becomes equal to the style count, which is one past the
       // last style.
       put_le32(s, le32(s, SHE_FRAME_OFFSET), SHE_FRAME_STYLE_COUNT);
       return resealed(s);
     },
     SHE_ERR_FRAME_VALUE},
};

// Each case starts from a fresh copy of skin 1, so the edits never accumulate.
TEST_F(SkinAttach, EngineRefusesMalformedSkinsBeforeAnyHostCall) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.what);
    std::vector<uint8_t> skin = bytes_of(SkinBlobs()[0]);
    const uint32_t length = m.edit(skin);
    const std::string before = look();
    const int calls = CurrentSkinHost()->ProcedureCalls();
    const uint32_t result = AttachCopy(skin, length);
    // The call must return normally, not fault, even for a malformed skin.
    EXPECT_EQ(SkinProcess()->LastCallOutcome(), EmulatedProcess::CallOutcome::kReturned);
    EXPECT_EQ(LastError(), m.error);
    if (m.error == SHE_OK) {
      EXPECT_EQ(result, 1u);
      EXPECT_GT(CurrentSkinHost()->ProcedureCalls(), calls);
      // The palette and style sheet are restored so that later cases compare against the unskinned
      // look.
      QApplication::setPalette(palette_);
      qApp->setStyleSheet(QString());
    } else {
      // A refusal must leave everything as it was: result 0, no new host calls and the look
      // unchanged.
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(CurrentSkinHost()->ProcedureCalls(), calls);
      EXPECT_EQ(look(), before);
    }
  }
}

TEST_F(SkinAttach, EngineRefusesAddressZero) {
  // The arguments are address 0 and length 100. The check for zero host calls is absolute, so it
  // relies on the fixture starting at zero calls.
  EXPECT_EQ(CallAddress(*SkinProcess(), Export("SkinH_AttachRes"), 0, 100), 0u);
  EXPECT_EQ(LastError(), uint32_t{SHE_ERR_NO_BLOB});
  EXPECT_EQ(CurrentSkinHost()->ProcedureCalls(), 0);
}

}  // namespace
}  // namespace pindrel
