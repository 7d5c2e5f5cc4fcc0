/*
 * Shared helpers for loader tests: reading image files from the directory named by
 * PINDREL_LOADER_IMAGE_DIR, a host module of three stdcall procedures, creating an emulated
 * process, and a probe routine copied into emulated memory. MakeTestProcess creates the process
 * and, when asked, registers the host module; the module's RecordEntry procedure appends to the
 * testbed's own entry_log. SegmentProbe::Place allocates a page and hands it to WriteAt, returning
 * 0 if either step fails.
 */
#include "test_images.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "foundation/little_endian.h"

namespace pindrel::testing {

ByteArray ReadTestImage(std::string_view file_name) {
  const std::string path = std::string(PINDREL_LOADER_IMAGE_DIR) + "/" + std::string(file_name);
  std::ifstream in(path, std::ios::binary);
  // An unreadable file throws rather than yielding an empty image.
  if (!in) throw std::runtime_error("missing test image " + path);
  return ByteArray(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

HostModule TestHostModule(std::vector<EntryCall>& log) {
  HostModule m;
  m.name = "pindrel_host.dll";
  m.procedures.push_back({"HostAdd", 1, 2, CallingConvention::kStdcall,
                          [](HostCall& c) { return c.Argument(0) + c.Argument(1); }});
  // This procedure has an empty name and multiplies its two arguments.
  m.procedures.push_back({"", 2, 2, CallingConvention::kStdcall,
                          [](HostCall& c) { return c.Argument(0) * c.Argument(1); }});
  // The lambda holds log by reference, so log must outlive every call into the module.
  m.procedures.push_back({"RecordEntry", 3, 3, CallingConvention::kStdcall, [&log](HostCall& c) {
                            log.push_back({c.Argument(0), c.Argument(1), c.Argument(2)});
                            return 1u;
                          }});
  return m;
}

std::unique_ptr<TestProcess> MakeTestProcess(bool register_host) {
  auto testbed = std::make_unique<TestProcess>();
  testbed->process = EmulatedProcess::Create();
  if (!testbed->process) throw std::runtime_error("unicorn could not be set up");
  // Passing the testbed's own entry_log ties the logged calls to the testbed's lifetime; a return
  // of 0 is treated as failure.
  if (register_host && testbed->process->RegisterHostModule(TestHostModule(testbed->entry_log)) == 0)
    throw std::runtime_error("host module not registered");
  return testbed;
}

bool SegmentProbe::WriteAt(EmulatedProcess& process, uint32_t address) {
  // The data word sits 0x100 bytes past the code start, which fits because the code is 34 bytes:
  // 4, then 6 for the unprefixed add, 3 × 7 for the prefixed ones, and 3 for the return.
  const uint32_t data = address + 0x100;
  std::vector<uint8_t> code = {0x8B, 0x44, 0x24, 0x04};  // mov eax, [esp+4]
  // add eax, [data] through ds (no prefix), es, fs and gs
  for (const uint8_t prefix : {uint8_t{0}, uint8_t{0x26}, uint8_t{0x64}, uint8_t{0x65}}) {
    if (prefix != 0) code.push_back(prefix);
    code.insert(code.end(), {0x03, 0x05, 0, 0, 0, 0});
    // Patches the absolute data address into the last four bytes of the add just appended.
    store_le32(code.data() + code.size() - 4, data);
  }
  code.insert(code.end(), {0xC2, 0x04, 0x00});  // ret 4
  // Fills the gap up to the data word with 0xCC.
  code.resize(0x104, 0xCC);
  // Only the low byte of kDataWord is stored; the other three bytes of the word are zero.
  code[0x100] = static_cast<uint8_t>(kDataWord);
  code[0x101] = code[0x102] = code[0x103] = 0;
  return process.CopyToProcess(address, code);
}

uint32_t SegmentProbe::Place(EmulatedProcess& process) {
  const uint32_t at = process.AllocateImage(0, EmulatedProcess::kPageSize);
  if (at == 0 || !WriteAt(process, at)) return 0;
  return at;
}

}  // namespace pindrel::testing
