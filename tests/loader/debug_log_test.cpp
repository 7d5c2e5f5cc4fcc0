// The loader's debug lines: written to standard error only while
// PINDREL_DEBUG_LOADER is set, one line per refused Load and per failed call,
// naming why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "loader/debug_log.h"
#include "loader/unicorn_library.h"
#include "loader/module_image.h"
#include "pe_writer.h"
#include "test_images.h"

namespace pindrel {
namespace {

// Sets PINDREL_DEBUG_LOADER for one test and takes it away again.
class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(setenv("PINDREL_DEBUG_LOADER", "1", 1), 0); }
  void TearDown() override { unsetenv("PINDREL_DEBUG_LOADER"); }

  std::unique_ptr<testing::TestProcess> testbed = testing::MakeTestProcess(false);
  EmulatedProcess& process = *testbed->process;
};

TEST_F(DebugLogTest, ARefusedLoadWritesItsReason) {
  struct Row {
    const char* what;
    std::size_t keep;  // bytes of a good image kept
    const char* line;
  };
  const Row rows[] = {
      {"63 bytes", 63, "pindrel loader: Load refused: fewer bytes than a DOS header\n"},
      {"64 bytes", 64, "pindrel loader: Load refused: the input ends inside the NT headers\n"},
  };
  for (const Row& r : rows) {
    auto bytes = testing::PeWriter().Build();
    bytes.resize(r.keep);
    ModuleImage image(process);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(image.Load(testing::ToByteArray(bytes)), 0) << r.what;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.line) << r.what;
  }
}

TEST_F(DebugLogTest, AFaultedCallWritesWhereAndWhat) {
  const uint32_t code = process.AllocateImage(0x00100000, 0x1000);
  ASSERT_EQ(code, 0x00100000u);
  // mov eax, [0x10]
  ASSERT_TRUE(process.CopyToProcess(code, std::vector<uint8_t>{0xA1, 0x10, 0x00, 0x00, 0x00}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CallAddress(process, code), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("pindrel loader: call of 0x00100000 faulted at 0x00100000 touching 0x00000010: ") +
                UnicornErrorText(UC_ERR_READ_UNMAPPED) + "\n");
}

TEST_F(DebugLogTest, NothingIsWrittenWithoutTheVariableOrOnSuccess) {
  ModuleImage image(process);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(image.Load(testing::ToByteArray(testing::PeWriter().Build())), 1);  // no line: it loaded
  unsetenv("PINDREL_DEBUG_LOADER");
  EXPECT_FALSE(LoaderDebugLogEnabled());
  auto bytes = testing::PeWriter().Build();
  bytes.resize(63);
  ModuleImage refused(process);
  EXPECT_EQ(refused.Load(testing::ToByteArray(bytes)), 0);
  EXPECT_EQ(refused.LastLoadError(), LoadError::kDosHeaderTruncated);  // kept, not written
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace pindrel
