// ModuleImage over real PE32 images built from tests/loader/dlls with the
// mingw-w64 cross compiler, loaded into and run on the emulated process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/module_image.h"
#include "test_images.h"

namespace pindrel {
namespace {

using testing::EntryCall;
using testing::ReadTestImage;

Text Name(const char* s) { return Text::from_bytes(s); }

// Each test gets its own process from MakeTestProcess, so preferred bases start free; `process` is
// a reference into `testbed`, which works only because `testbed` is declared, and so initialized,
// first.
class DllTest : public ::testing::Test {
 protected:
  std::unique_ptr<testing::TestProcess> testbed = testing::MakeTestProcess();
  EmulatedProcess& process = *testbed->process;

  // Looks the export up and calls it with up to two arguments. A missing export is recorded as a
  // failure and returns 0 without calling, so address 0 is never run.
  uint32_t Call(const ModuleImage& image, const char* name, uint32_t a1 = 0, uint32_t a2 = 0) {
    const uint32_t f = image.FindExport(Name(name));
    EXPECT_NE(f, 0u) << name;
    if (f == 0) return 0;
    return CallAddress(process, f, a1, a2);
  }
  // A loaded image would give a base, an entry address or some export. All must be zero, and the
  // empty name is checked too.
  void ExpectUnloaded(const ModuleImage& image, const char* what) {
    EXPECT_EQ(image.GetImageBase(), 0u) << what;
    EXPECT_EQ(image.EntryPointAddress(), 0u) << what;
    for (const char* name : {"Combine", "UseHostAdd", "Unreachable", "Alpha", ""})
      EXPECT_EQ(image.FindExport(Name(name)), 0u) << what << ": " << name;
  }
};

TEST_F(DllTest, LoadsAtThePreferredBaseAndCallsBothConventions) {
  ModuleImage image(process);
  ExpectUnloaded(image, "before Load");
  ASSERT_EQ(image.Load(ReadTestImage("calls.dll")), 1);
  EXPECT_EQ(image.GetImageBase(), 0x10000000u);
  EXPECT_EQ(image.EntryPointAddress(),
            0x10000000u + image.NtHeaders().OptionalHeader.AddressOfEntryPoint);

  // The stack pointer must come back to this value after each call, whether the callee pops its
  // arguments or not.
  const uint32_t stack = process.StackPointer();
  // The Combine results here and below (7,3→7003; 1,2→1002; 4,5→4005; 9,9→9009) all fit a*1000+b,
  // so the argument order matters.
  EXPECT_EQ(Call(image, "Combine", 7, 3), 7003u);  // stdcall: pops 8 bytes
  EXPECT_EQ(process.StackPointer(), stack);
  EXPECT_EQ(static_cast<int32_t>(Call(image, "Subtract", 10, 4)), 6);  // cdecl: pops nothing
  EXPECT_EQ(process.StackPointer(), stack);
  EXPECT_EQ(static_cast<int32_t>(Call(image, "Subtract", 4, 10)), -6);
  EXPECT_EQ(Call(image, "Answer"), 42u);  // declares none of the ten
  EXPECT_EQ(process.StackPointer(), stack);

  const uint32_t weigh = image.FindExport(Name("Weigh10"));
  ASSERT_NE(weigh, 0u);
  // With argument i set to i, 385 = 1+4+…+100, the sum of i*i. With only the tenth set to 1, the
  // result is 10, so the tenth value reaches the tenth parameter.
  EXPECT_EQ(CallAddress(process, weigh, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 385u);
  EXPECT_EQ(CallAddress(process, weigh, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 10u);  // a10 farthest
  EXPECT_EQ(process.StackPointer(), stack);

  // State kept across calls: a data section written by the guest.
  EXPECT_EQ(Call(image, "SquareOf", 12), 144u);
  EXPECT_EQ(Call(image, "SquareOf", 12), 144u);

  image.Unload();
  ExpectUnloaded(image, "after Unload");
}

// The image can only land elsewhere, and must then be aligned to the allocation granularity.
TEST_F(DllTest, RelocatesWhenThePreferredBaseIsTaken) {
  // A zero-filled reservation at the preferred base: unrelocated addresses
  // would read zeros from it.
  ASSERT_EQ(process.AllocateImage(0x10000000, 0x10000), 0x10000000u);
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("reloc.dll")), 1);
  const uint32_t base = image.GetImageBase();
  ASSERT_NE(base, 0x10000000u);
  EXPECT_EQ(base % EmulatedProcess::kAllocationGranularity, 0u);

  // The address must fall inside the 0x10000 bytes above the new base. StoredPointer must then
  // give the same value, so relocation fixed code and data alike.
  const uint32_t second = Call(image, "AddressOfSecond");  // from code
  EXPECT_GE(second, base);
  EXPECT_LT(second, base + 0x10000);
  EXPECT_EQ(Call(image, "StoredPointer"), second);         // from data
  EXPECT_EQ(Call(image, "ReadThroughPointer"), 22u);
  EXPECT_EQ(Call(image, "SumThroughTable"), 66u);
}

TEST_F(DllTest, BindsImportsByNameAndOrdinalAndCallsTheEntryRoutine) {
  ModuleImage image(process);
  EXPECT_EQ(process.FindModule("pindrel_host.dll"), 0u);
  ASSERT_EQ(image.Load(ReadTestImage("imports.dll")), 1);
  // The import named the module in one letter case and the lookup finds it in another.
  EXPECT_NE(process.FindModule("PINDREL_HOST.DLL"), 0u);  // loaded by binding
  EXPECT_EQ(Call(image, "UseHostAdd", 2, 3), 5u);
  EXPECT_EQ(Call(image, "UseHostMul", 4, 5), 20u);
  // Attach with 0, 1, 0: the first argument is 0, not the image base.
  EXPECT_EQ(testbed->entry_log, (std::vector<EntryCall>{{0, 1, 0}}));
  image.Unload();
  EXPECT_EQ(testbed->entry_log, (std::vector<EntryCall>{{0, 1, 0}, {0, 0, 0}}));
  ExpectUnloaded(image, "after Unload");
  image.Unload();  // nothing loaded: no second detach
  EXPECT_EQ(testbed->entry_log.size(), 2u);
}

// Two processes without the default host module. One has none at all; the other has a copy of the
// test host module without its second procedure.
TEST_F(DllTest, MissingHostModuleOrProcedureFailsTheLoad) {
  // Without the host module, and with a host module that lacks ordinal 2.
  auto bare = testing::MakeTestProcess(false);
  std::vector<EntryCall> log;
  auto partial = testing::MakeTestProcess(false);
  HostModule lacking = testing::TestHostModule(log);
  lacking.procedures.erase(lacking.procedures.begin() + 1);
  ASSERT_NE(partial->process->RegisterHostModule(std::move(lacking)), 0u);

  const std::pair<testing::TestProcess*, LoadError> rows[] = {
      {bare.get(), LoadError::kImportModule},
      {partial.get(), LoadError::kImportProcedure},
  };
  // Each row has its own process, so the reservation left at 0x10100000 by one row does not block
  // the next.
  for (const auto& [p, why] : rows) {
    ModuleImage image(*p->process);
    EXPECT_EQ(image.Load(ReadTestImage("imports.dll")), 0);
    EXPECT_EQ(image.LastLoadError(), why) << LoadErrorText(image.LastLoadError());
    ExpectUnloaded(image, "failed Load");
    // The image memory is released: the preferred base is free again.
    const uint32_t again = p->process->AllocateImage(0x10100000, 0x1000);
    EXPECT_EQ(again, 0x10100000u);
  }
  EXPECT_TRUE(log.empty());  // the entry routine never ran
  // The module brought in before the missing procedure stays loaded.
  EXPECT_NE(partial->process->FindModule("pindrel_host.dll"), 0u);
}

// The entry routine returns refusal. The log shows attach followed by detach before the load
// fails, and the later Unload adds no call.
TEST_F(DllTest, RefusedAttachIsFollowedByDetachAndFailsTheLoad) {
  ModuleImage image(process);
  EXPECT_EQ(image.Load(ReadTestImage("refuse.dll")), 0);
  EXPECT_EQ(image.LastLoadError(), LoadError::kEntryRefused);
  EXPECT_EQ(testbed->entry_log, (std::vector<EntryCall>{{0, 1, 0}, {0, 0, 0}}));
  ExpectUnloaded(image, "refused attach");
  EXPECT_EQ(process.AllocateImage(0x10200000, 0x1000), 0x10200000u);
  image.Unload();
  EXPECT_EQ(testbed->entry_log.size(), 2u);
}

TEST_F(DllTest, EntryRoutineThatNeverReturnsIsNotCalledAgain) {
  // A detach call would run the same broken code once more (a looping entry
  // routine would cost the time limit twice); the load just fails.
  process.SetCallTimeLimit(std::chrono::milliseconds(100));
  struct Row {
    const char* image;
    uint32_t base;
    EmulatedProcess::CallOutcome outcome;
  };
  const Row rows[] = {
      {"entry_spins.dll", 0x10400000, EmulatedProcess::CallOutcome::kTimedOut},
      {"entry_faults.dll", 0x10500000, EmulatedProcess::CallOutcome::kFaulted},
  };
  // Rows share one process, so the log is cleared per row. Each row checks a different base, which
  // keeps the reservation one row leaves from touching the next.
  for (const Row& r : rows) {
    testbed->entry_log.clear();
    ModuleImage image(process);
    EXPECT_EQ(image.Load(ReadTestImage(r.image)), 0) << r.image;
    EXPECT_EQ(image.LastLoadError(), LoadError::kEntryFailed) << r.image;
    EXPECT_EQ(process.LastCallOutcome(), r.outcome) << r.image;
    EXPECT_EQ(testbed->entry_log, (std::vector<EntryCall>{{0, 1, 0}})) << r.image;
    ExpectUnloaded(image, r.image);
    EXPECT_EQ(process.AllocateImage(r.base, 0x1000), r.base) << r.image << ": image released";
  }
}

// ReadStored returns 1234 before and after. The later call returns normally even though the
// previous call nulled DS, ES, FS and GS.
TEST_F(DllTest, ExportsRunAfterACallThatNulledTheSegmentRegisters) {
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("null_segments.dll")), 1);
  ASSERT_EQ(Call(image, "ReadStored"), 1234u);
  // unicorn faults this call itself at its return; what matters is the next.
  Call(image, "NullSegments");
  EXPECT_EQ(Call(image, "ReadStored"), 1234u);
  EXPECT_EQ(process.LastCallOutcome(), EmulatedProcess::CallOutcome::kReturned);
}

// 0x2000 is the PE DLL flag in Characteristics. Without it, neither Load nor Unload calls the
// entry routine.
TEST_F(DllTest, ExecutableLoadsWithoutEntryCalls) {
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("program.exe")), 1);
  EXPECT_EQ(image.NtHeaders().FileHeader.Characteristics & 0x2000, 0);
  EXPECT_EQ(image.GetImageBase(), 0x00400000u);
  image.Unload();
  EXPECT_TRUE(testbed->entry_log.empty());
}

// Results 1, 13 and 26 come through the name-ordinal table. Name lookup is exact: "ALPHA" and the
// empty name find nothing.
TEST_F(DllTest, NameOrdinalTableMapsNamesToOtherIndexes) {
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("ordinals.dll")), 1);
  EXPECT_EQ(Call(image, "Alpha"), 1u);
  EXPECT_EQ(Call(image, "Mid"), 13u);
  EXPECT_EQ(Call(image, "Zeta"), 26u);
  EXPECT_NE(image.FindExport(Name("Alpha")), image.FindExport(Name("Zeta")));
  EXPECT_EQ(image.FindExport(Name("ALPHA")), 0u);
  EXPECT_EQ(image.FindExport(Name("")), 0u);
}

// The refused load leaves calls.dll mapped and usable. None of ordinals.dll's exports become
// visible.
TEST_F(DllTest, SecondLoadOnALoadedObjectChangesNothing) {
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("calls.dll")), 1);
  const uint32_t base = image.GetImageBase();
  EXPECT_EQ(image.Load(ReadTestImage("ordinals.dll")), 0);
  EXPECT_EQ(image.GetImageBase(), base);
  EXPECT_EQ(Call(image, "Answer"), 42u);
  EXPECT_EQ(image.FindExport(Name("Alpha")), 0u);
}

TEST_F(DllTest, ReloadAtTheSameAddressRunsTheNewCode) {
  // calls.dll and reloc.dll share their preferred base; code translated for
  // the first must not run for the second.
  ModuleImage first(process);
  ASSERT_EQ(first.Load(ReadTestImage("calls.dll")), 1);
  EXPECT_EQ(Call(first, "Combine", 1, 2), 1002u);
  EXPECT_EQ(Call(first, "Answer"), 42u);
  first.Unload();
  ModuleImage second(process);
  ASSERT_EQ(second.Load(ReadTestImage("reloc.dll")), 1);
  // The test only means something if the second image reuses the first's address, so this is
  // asserted.
  ASSERT_EQ(second.GetImageBase(), 0x10000000u);
  EXPECT_EQ(Call(second, "SumThroughTable"), 66u);
  EXPECT_EQ(Call(second, "ReadThroughPointer"), 22u);
}

// The clone reports the same base, headers, sections and exports as the original.
TEST_F(DllTest, CloneSharesTheImageAndReleaseDropsOnlyTheCopies) {
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("calls.dll")), 1);
  auto clone = image.Clone();
  EXPECT_EQ(clone->GetImageBase(), image.GetImageBase());
  EXPECT_EQ(clone->NtHeaders(), image.NtHeaders());
  EXPECT_EQ(clone->SectionTable(), image.SectionTable());
  EXPECT_EQ(clone->FindExport(Name("Combine")), image.FindExport(Name("Combine")));

  // Release empties this object's copies but leaves the image mapped. The clone still calls into
  // it, while this object no longer finds exports.
  image.Release();
  EXPECT_TRUE(image.SectionTable().empty());
  EXPECT_EQ(image.NtHeaders(), pe::IMAGE_NT_HEADERS32{});
  // The image stays mapped: the clone still reaches it.
  EXPECT_EQ(CallAddress(process, clone->FindExport(Name("Combine")), 4, 5), 4005u);
  EXPECT_EQ(image.FindExport(Name("Combine")), 0u);  // no export directory left
}

// Each failing export returns 0 with its outcome. The stack comes back, and a following Combine(9,
// 9) must still give 9009 and return normally.
TEST_F(DllTest, FaultingAndEndlessExportsLeaveTheProcessUsable) {
  process.SetCallTimeLimit(std::chrono::milliseconds(100));
  ModuleImage image(process);
  ASSERT_EQ(image.Load(ReadTestImage("calls.dll")), 1);
  const uint32_t stack = process.StackPointer();
  struct Row {
    const char* name;
    EmulatedProcess::CallOutcome outcome;
  };
  const Row rows[] = {
      {"ReadLowMemory", EmulatedProcess::CallOutcome::kFaulted},
      {"RunInvalid", EmulatedProcess::CallOutcome::kFaulted},
      {"Spin", EmulatedProcess::CallOutcome::kTimedOut},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Call(image, r.name), 0u) << r.name;
    EXPECT_EQ(process.LastCallOutcome(), r.outcome) << r.name;
    EXPECT_EQ(process.StackPointer(), stack) << r.name;
    EXPECT_EQ(Call(image, "Combine", 9, 9), 9009u) << "after " << r.name;
    EXPECT_EQ(process.LastCallOutcome(), EmulatedProcess::CallOutcome::kReturned);
  }
}

}  // namespace
}  // namespace pindrel
