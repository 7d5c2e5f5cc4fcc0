// ParseHeaders, ComputeImageSize and AlignUp over images from the PE writer:
// each boundary case next to its one-byte-past twin.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "loader/module_image.h"
#include "pe_writer.h"
#include "test_images.h"

namespace pindrel {
namespace {

using testing::PeSection;
using testing::PeWriter;
using testing::Put16;
using testing::Put32;

// Fixture owning one emulated process without the host module and one ModuleImage bound to it;
// Parse feeds a byte vector to that shared image, so repeated calls within one test reuse whatever
// the image kept from earlier parses.
class ParseHeadersTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing::TestProcess> testbed = testing::MakeTestProcess(false);
  // Initialised after testbed because members are built in declaration order; moving this above
  // testbed would dereference a null pointer.
  ModuleImage image{*testbed->process};

  int Parse(const std::vector<uint8_t>& bytes) { return image.ParseHeaders(bytes.data(), bytes.size()); }
};

// A header-only DLL of exactly e_lfanew + 248 bytes.
PeWriter HeadersOnly() {
  // With no sections, the last field Build writes is the sixteenth data directory, ending at 0x40
  // + 24 + 224 = 0x40 + 248, so the file ends exactly where the NT headers do.
  PeWriter w;
  w.sections.clear();
  w.entry_point = 0;
  // 312 bytes, the same end as the headers themselves, so Build adds no padding and truncation
  // cases can cut exactly one byte.
  w.size_of_headers = 0x40 + 248;
  return w;
}

// One row of the boundary table: build_input makes fresh bytes each time, expected is the
// ParseHeaders return value and why the LastLoadError that must follow.
struct ParseCase {
  const char* what;
  std::function<std::vector<uint8_t>()> build_input;
  int expected;
  LoadError why;  // None where the parse passes
};

TEST_F(ParseHeadersTest, AcceptsAndRejectsAtEachBoundary) {
  const std::vector<ParseCase> cases = {
      {"63 bytes", [] { auto b = HeadersOnly().Build(); b.resize(63); return b; },
       0, LoadError::kDosHeaderTruncated},
      {"64 bytes, NT headers missing", [] { auto b = HeadersOnly().Build(); b.resize(64); return b; },
       0, LoadError::kNtHeadersTruncated},
      {"exactly e_lfanew + 248 bytes, no sections", [] { return HeadersOnly().Build(); }, 1, LoadError::kNone},
      {"one byte short of the NT headers",
       [] { auto b = HeadersOnly().Build(); b.pop_back(); return b; }, 0, LoadError::kNtHeadersTruncated},
      {"DOS magic 'MY'", [] { auto b = HeadersOnly().Build(); b[1] = 'Y'; return b; },
       0, LoadError::kDosSignature},
      {"negative e_lfanew",
       [] { auto b = HeadersOnly().Build(); Put32(b, 60, 0x80000000u); return b; },
       0, LoadError::kNtHeadersOffset},
      {"signature PE\\0\\1 (all 32 bits count)",
       [] { auto b = HeadersOnly().Build(); b[0x40 + 3] = 1; return b; }, 0, LoadError::kNtSignature},
      {"executable flag clear",
       [] { auto w = HeadersOnly(); w.characteristics = 0x2100; return w.Build(); },
       0, LoadError::kNotExecutable},
      {"not a DLL is fine", [] { auto w = HeadersOnly(); w.characteristics = 0x0102; return w.Build(); },
       1, LoadError::kNone},
      {"optional header of 240 bytes",
       [] { auto w = HeadersOnly(); w.size_of_optional_header = 240; return w.Build(); },
       0, LoadError::kOptionalHeaderSize},
      {"section ends exactly at the input's end",
       [] {
         PeWriter w;
         w.sections[0].raw.assign(0x200, 0x90);
         return w.Build();  // 0x200 + 0x200 bytes
       },
       1, LoadError::kNone},
      {"section ends one byte past the input's end",
       [] {
         PeWriter w;
         w.sections[0].raw.assign(0x200, 0x90);
         auto b = w.Build();
         // Dropping the last byte of the 0x200-byte section puts its raw extent one byte past the
         // input.
         b.pop_back();
         return b;
       },
       0, LoadError::kSectionData},
      {"section table cut by the input's end",
       [] {
         PeWriter w;
         w.sections[0].raw.clear();
         // Without zeroing this, Build pads the file to 0x200 bytes and the 40-byte section record
         // would be complete.
         w.size_of_headers = 0;
         auto b = w.Build();
         // Keeps 39 of the record's 40 bytes.
         b.resize(w.SectionOffset(0) + 39);
         return b;
       },
       0, LoadError::kSectionTableTruncated},
      {"PointerToRawData with the top bit set",
       [] {
         PeWriter w;
         // With raw empty, SizeOfRawData is 0 and Build writes nothing at that offset, so the
         // offset alone leads to kSectionData.
         w.sections[0].raw.clear();
         w.sections[0].pointer_to_raw_data = 0x80000000u;
         return w.Build();
       },
       0, LoadError::kSectionData},
  };
  for (const auto& c : cases) {
    // A fresh image per case, because a failed parse keeps what it had copied so far, as a later
    // test shows.
    ModuleImage fresh(*testbed->process);
    const auto bytes = c.build_input();
    EXPECT_EQ(fresh.ParseHeaders(bytes.data(), bytes.size()), c.expected) << c.what;
    EXPECT_EQ(fresh.LastLoadError(), c.why) << c.what << ": " << LoadErrorText(fresh.LastLoadError());
    // ParseHeaders never sets the image base, even when it returns 1.
    EXPECT_EQ(fresh.GetImageBase(), 0u) << c.what;
  }
}

TEST_F(ParseHeadersTest, SectionCountOf32768IsRejectedWhere32767Passes) {
  // A file large enough to hold every record, all zero, so the count alone
  // decides.
  for (const auto& [count, expected] : std::vector<std::pair<uint16_t, int>>{{0x7FFF, 1}, {0x8000, 0}}) {
    PeWriter w = HeadersOnly();
    // Padding to the end of record 0x8000 means the table cannot be truncated for either count, so
    // only the count itself decides.
    w.minimum_size = w.SectionOffset(0x8000);
    auto bytes = w.Build();
    // NumberOfSections sits two bytes into the file header; Build wrote 0 there because the writer
    // has no sections.
    Put16(bytes, w.FileHeaderOffset() + 2, count);
    EXPECT_EQ(Parse(bytes), expected) << count;
    if (expected == 1) {
      // One zeroed record is kept for each counted section.
      EXPECT_EQ(image.SectionTable().size(), count);
    } else {
      EXPECT_EQ(image.LastLoadError(), LoadError::kSectionCount);
    }
  }
}

TEST_F(ParseHeadersTest, FailedParseLeavesPartialCopiesBehind) {
  PeWriter w;
  w.sections[0].raw.assign(16, 0xCC);
  ASSERT_EQ(Parse(w.Build()), 1);
  ASSERT_EQ(image.SectionTable().size(), 1u);

  // Fails at the optional-header size: DOS and NT headers are the new ones,
  // the section table is still the one of the previous parse.
  PeWriter bad = HeadersOnly();
  // 240 is the size the boundary table rejects with kOptionalHeaderSize.
  bad.size_of_optional_header = 240;
  bad.image_base = 0x30000000;
  EXPECT_EQ(Parse(bad.Build()), 0);
  EXPECT_EQ(image.NtHeaders().FileHeader.SizeOfOptionalHeader, 240);
  EXPECT_EQ(image.NtHeaders().OptionalHeader.ImageBase, 0x30000000u);
  EXPECT_EQ(image.SectionTable().size(), 1u);
  EXPECT_EQ(image.GetImageBase(), 0u);
}

TEST_F(ParseHeadersTest, CopiesTheDosHeaderArraysAndSectionRecords) {
  PeWriter w;
  w.sections.push_back(PeSection{".data", 0x2345, 0x2000, 0x400, std::vector<uint8_t>(0x200, 1), -1});
  auto bytes = w.Build();
  // e_res starts at offset 28 and e_res2 at 40, so these words land at 34 and 58.
  Put16(bytes, 28 + 2 * 3, 0xABCD);   // e_res[3]
  Put16(bytes, 40 + 2 * 9, 0x1234);   // e_res2[9]
  ASSERT_EQ(Parse(bytes), 1);
  EXPECT_EQ(image.DosHeader().e_res[3], 0xABCD);
  EXPECT_EQ(image.DosHeader().e_res2[9], 0x1234);
  EXPECT_EQ(image.DosHeader().e_lfanew, 0x40);
  ASSERT_EQ(image.SectionTable().size(), 2u);
  const auto& data = image.SectionTable()[1];
  EXPECT_EQ(data.VirtualSize, 0x2345u);
  EXPECT_EQ(data.VirtualAddress, 0x2000u);
  // Taken from raw.size(), since size_of_raw_data is left at -1.
  EXPECT_EQ(data.SizeOfRawData, 0x200u);
  EXPECT_EQ(data.PointerToRawData, 0x400u);
  // Build copies five name bytes into a zeroed record, so only these are compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Name.data()), 5), ".data");
}

struct SizeCase {
  const char* what;
  std::function<void(PeWriter&)> shape;
  int expected;
};

// Expected sizes follow VirtualAddress plus the larger of VirtualSize and SizeOfRawData, rounded
// up to 0x1000, maximised with the aligned headers; the default writer gives max(0x1000, 0x1000 +
// 0x1000) = 0x2000.
TEST_F(ParseHeadersTest, ComputeImageSizeCoversHeadersAndEverySection) {
  const std::vector<SizeCase> cases = {
      {"no sections: the aligned headers",
       [](PeWriter& w) { w.sections.clear(); w.size_of_headers = 0x200; }, 0x1000},
      {"virtual size beyond the raw data",
       [](PeWriter& w) { w.sections[0].virtual_size = 0x1800; }, 0x3000},
      {"raw data beyond the virtual size",
       [](PeWriter& w) {
         w.sections[0].virtual_size = 0x10;
         // 0x1000 + AlignUp(0x2001, 0x1000) = 0x1000 + 0x3000 = 0x4000, so the raw size wins over
         // the virtual size of 0x10.
         w.sections[0].raw.assign(0x2001, 0);
       },
       0x4000},
      {"VirtualSize above 16 bits is taken whole",
       [](PeWriter& w) { w.sections[0].virtual_size = 0x12345; }, 0x14000},
      {"a later, smaller section does not shrink the size",
       [](PeWriter& w) {
         // The first section reaches 0x5000 + 0x1000 = 0x6000; the added one only 0x2000 + 0x1000
         // = 0x3000.
         w.sections[0].virtual_address = 0x5000;
         w.sections.push_back(PeSection{".b", 0x10, 0x2000, 0x200, {}, -1});
       },
       0x6000},
      {"alignment 0 gives 0", [](PeWriter& w) { w.section_alignment = 0; }, 0},
      {"SizeOfImage is not consulted", [](PeWriter& w) { w.size_of_image = 0x100000; }, 0x2000},
      {"a VirtualAddress with the top bit set",
       [](PeWriter& w) { w.sections[0].virtual_address = 0x80001000u; }, 0},
      {"an extent beyond 2 GiB",
       [](PeWriter& w) {
         w.sections[0].virtual_address = 0x7FFFF000u;
         w.sections[0].virtual_size = 0x2000;
       },
       0},
  };
  for (const auto& c : cases) {
    PeWriter w;
    c.shape(w);
    ModuleImage fresh(*testbed->process);
    const auto bytes = w.Build();
    // Every shape must still parse, so a zero size is a ComputeImageSize failure rather than a
    // header error.
    ASSERT_EQ(fresh.ParseHeaders(bytes.data(), bytes.size()), 1) << c.what;
    EXPECT_EQ(fresh.ComputeImageSize(), c.expected) << c.what;
    // A size of zero is always paired with kImageSize; any other size with kNone.
    EXPECT_EQ(fresh.LastLoadError(), c.expected == 0 ? LoadError::kImageSize : LoadError::kNone) << c.what;
  }
}

TEST_F(ParseHeadersTest, AlignUpRoundsToMultiples) {
  struct Row {
    // 64-bit columns, so 0xFFFFFFFF can round to 0x100000000 without wrapping.
    int64_t value, alignment, expected;
  };
  const Row rows[] = {
      {0x1000, 0x1000, 0x1000},
      {0x1001, 0x1000, 0x2000},
      {0, 0x1000, 0},
      {1, 0x1000, 0x1000},
      {0x1234, 0, 0},                      // alignment 0
      {0xFFFFFFFF, 0x1000, 0x100000000},   // no 32-bit wrap
      {7, 3, 9},                           // not a power of two
  };
  for (const Row& r : rows)
    EXPECT_EQ(AlignUp(r.value, r.alignment), r.expected) << r.value << " / " << r.alignment;
}

}  // namespace
}  // namespace pindrel
