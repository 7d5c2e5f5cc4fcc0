// Field-by-field decoding of the PE/COFF records; offsets as Microsoft's
// PE/COFF format documents them for PE32 (not PE32+) images.
#include "loader/pe_format.h"

#include "foundation/little_endian.h"

namespace pindrel::pe {

namespace {

// A cursor over one record: each call takes the next field in order.
class FieldReader {
 public:
  // The cursor starts at offset 0 and never checks bounds: each Decode function below reads
  // exactly the bytes of its fixed-extent span. For example, the DOS header's 30 words plus one
  // 32-bit field make 64, and the NT headers' 4 + 20 + 224 make 248. Adding, removing or
  // reordering a field changes that sum, and the reads then run past the span.
  explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8() { return bytes_[at_++]; }
  // Reads little-endian regardless of host byte order, so the value of bytes 4D 5A is 0x5A4D.
  uint16_t U16() {
    const uint16_t v = load_le16(bytes_.data() + at_);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    const uint32_t v = load_le32(bytes_.data() + at_);
    at_ += 4;
    return v;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

// Decodes the 64 bytes in on-disk order; every field is taken, even the ones the loader never
// looks at, so that e_lfanew lands at offset 60.
void DecodeDosHeader(std::span<const uint8_t, kDosHeaderSize> bytes, IMAGE_DOS_HEADER& out) {
  FieldReader field(bytes);
  out.e_magic = field.U16();
  out.e_cblp = field.U16();
  out.e_cp = field.U16();
  out.e_crlc = field.U16();
  out.e_cparhdr = field.U16();
  out.e_minalloc = field.U16();
  out.e_maxalloc = field.U16();
  out.e_ss = field.U16();
  out.e_sp = field.U16();
  out.e_csum = field.U16();
  out.e_ip = field.U16();
  out.e_cs = field.U16();
  out.e_lfarlc = field.U16();
  out.e_ovno = field.U16();
  // e_res covers offsets 28 to 35 and e_res2 covers 40 to 59; the loops take the array sizes from
  // the struct, so the struct and this order must agree.
  for (auto& w : out.e_res) w = field.U16();
  out.e_oemid = field.U16();
  out.e_oeminfo = field.U16();
  for (auto& w : out.e_res2) w = field.U16();
  // The cast turns an offset with its top bit set into a negative value, which the loader refuses
  // as kNtHeadersOffset rather than treating it as a huge offset.
  out.e_lfanew = static_cast<int32_t>(field.U32());
}

// The span is the signature, the 20-byte file header and a 224-byte PE32 optional header. The file
// header's SizeOfOptionalHeader is only decoded here; the check against 224 happens in the caller.
void DecodeNtHeaders(std::span<const uint8_t, kNtHeadersSize> bytes, IMAGE_NT_HEADERS32& out) {
  FieldReader field(bytes);
  out.Signature = field.U32();
  IMAGE_FILE_HEADER& file = out.FileHeader;
  file.Machine = field.U16();
  file.NumberOfSections = field.U16();
  file.TimeDateStamp = field.U32();
  file.PointerToSymbolTable = field.U32();
  file.NumberOfSymbols = field.U32();
  file.SizeOfOptionalHeader = field.U16();
  file.Characteristics = field.U16();
  IMAGE_OPTIONAL_HEADER32& optional = out.OptionalHeader;
  optional.Magic = field.U16();
  optional.MajorLinkerVersion = field.U8();
  optional.MinorLinkerVersion = field.U8();
  optional.SizeOfCode = field.U32();
  optional.SizeOfInitializedData = field.U32();
  optional.SizeOfUninitializedData = field.U32();
  optional.AddressOfEntryPoint = field.U32();
  optional.BaseOfCode = field.U32();
  // BaseOfData exists only in the PE32 layout; a PE32+ image read this way has every later field
  // shifted, which is why the caller rejects other optional-header sizes.
  optional.BaseOfData = field.U32();
  optional.ImageBase = field.U32();
  optional.SectionAlignment = field.U32();
  optional.FileAlignment = field.U32();
  optional.MajorOperatingSystemVersion = field.U16();
  optional.MinorOperatingSystemVersion = field.U16();
  optional.MajorImageVersion = field.U16();
  optional.MinorImageVersion = field.U16();
  optional.MajorSubsystemVersion = field.U16();
  optional.MinorSubsystemVersion = field.U16();
  optional.Win32VersionValue = field.U32();
  optional.SizeOfImage = field.U32();
  optional.SizeOfHeaders = field.U32();
  optional.CheckSum = field.U32();
  optional.Subsystem = field.U16();
  optional.DllCharacteristics = field.U16();
  optional.SizeOfStackReserve = field.U32();
  optional.SizeOfStackCommit = field.U32();
  optional.SizeOfHeapReserve = field.U32();
  optional.SizeOfHeapCommit = field.U32();
  optional.LoaderFlags = field.U32();
  optional.NumberOfRvaAndSizes = field.U32();
  // All 16 entries (128 bytes, ending at offset 248) are decoded whatever NumberOfRvaAndSizes
  // says; entries beyond that count hold whatever bytes follow in the header.
  for (auto& d : optional.DataDirectory) {
    d.VirtualAddress = field.U32();
    d.Size = field.U32();
  }
}

// Name is copied as 8 raw bytes; an 8-character name has no terminating NUL.
void DecodeSectionHeader(std::span<const uint8_t, kSectionHeaderSize> bytes,
                         IMAGE_SECTION_HEADER& out) {
  FieldReader field(bytes);
  for (auto& c : out.Name) c = field.U8();
  out.VirtualSize = field.U32();
  out.VirtualAddress = field.U32();
  out.SizeOfRawData = field.U32();
  out.PointerToRawData = field.U32();
  out.PointerToRelocations = field.U32();
  out.PointerToLinenumbers = field.U32();
  out.NumberOfRelocations = field.U16();
  out.NumberOfLinenumbers = field.U16();
  out.Characteristics = field.U32();
}

// The export directory is 40 bytes; its RVAs are stored as read and are not checked here.
void DecodeExportDirectory(std::span<const uint8_t, kExportDirectorySize> bytes,
                           IMAGE_EXPORT_DIRECTORY& out) {
  FieldReader field(bytes);
  out.Characteristics = field.U32();
  out.TimeDateStamp = field.U32();
  out.MajorVersion = field.U16();
  out.MinorVersion = field.U16();
  out.Name = field.U32();
  out.Base = field.U32();
  out.NumberOfFunctions = field.U32();
  out.NumberOfNames = field.U32();
  out.AddressOfFunctions = field.U32();
  out.AddressOfNames = field.U32();
  out.AddressOfNameOrdinals = field.U32();
}

void DecodeImportDescriptor(std::span<const uint8_t, kImportDescriptorSize> bytes,
                            IMAGE_IMPORT_DESCRIPTOR& out) {
  FieldReader field(bytes);
  out.OriginalFirstThunk = field.U32();
  out.TimeDateStamp = field.U32();
  out.ForwarderChain = field.U32();
  out.Name = field.U32();
  out.FirstThunk = field.U32();
}

// Only the 8-byte block header is decoded; the 16-bit entries that follow it are left to the
// caller.
void DecodeBaseRelocation(std::span<const uint8_t, kBaseRelocationSize> bytes,
                          IMAGE_BASE_RELOCATION& out) {
  FieldReader field(bytes);
  out.VirtualAddress = field.U32();
  out.SizeOfBlock = field.U32();
}

}  // namespace pindrel::pe
