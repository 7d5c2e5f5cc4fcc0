// The steps of ModuleImage, in the order Load runs them. Header fields are
// widened to 64 bits before any sum, so no offset wraps around 32 bits; a
// field that must be an offset or a size and has its top bit set (a negative
// value when read as signed 32 bits, as the PE/COFF fields are summed here) is
// malformed and fails the step. RVAs are offsets into the image buffer and
// every one of them is checked against it before use.
#include "loader/module_image.h"

#include <algorithm>
#include <string>

#include "loader/debug_log.h"
#include "loader/mapped_image_view.h"

namespace pindrel {

namespace {

constexpr int64_t kNtHeadersSize = static_cast<int64_t>(pe::kNtHeadersSize);
constexpr int64_t kSectionHeaderSize = static_cast<int64_t>(pe::kSectionHeaderSize);

// A 32-bit field read as the signed value the sums are formed from.
int64_t Signed(uint32_t field) { return static_cast<int32_t>(field); }

int64_t SectionRecordOffset(int32_t e_lfanew, int64_t index) {
  return static_cast<int64_t>(e_lfanew) + kNtHeadersSize + kSectionHeaderSize * index;
}

// Reads the count records of the section table behind the NT headers at
// e_lfanew into out; 0 when the table does not fit in bytes. The one decoder
// of the table, for the input and for the mapped image alike.
template <class Reader>
int ReadSectionTable(const Reader& bytes, int32_t e_lfanew, uint16_t count,
                     std::vector<pe::IMAGE_SECTION_HEADER>& out) {
  out.assign(count, pe::IMAGE_SECTION_HEADER{});
  for (uint16_t i = 0; i < count; ++i) {
    const auto record = bytes.template Fixed<pe::kSectionHeaderSize>(SectionRecordOffset(e_lfanew, i));
    if (!record) return 0;
    pe::DecodeSectionHeader(*record, out[i]);
  }
  return 1;
}

}  // namespace

std::string_view LoadErrorText(LoadError error) {
  switch (error) {
    case LoadError::kNone: return "no error";
    case LoadError::kAlreadyLoaded: return "the object holds an image already";
    case LoadError::kDosHeaderTruncated: return "fewer bytes than a DOS header";
    case LoadError::kDosSignature: return "the DOS signature is not MZ";
    case LoadError::kNtHeadersOffset: return "e_lfanew is negative";
    case LoadError::kNtHeadersTruncated: return "the input ends inside the NT headers";
    case LoadError::kNtSignature: return "the NT signature is not PE";
    case LoadError::kNotExecutable: return "the executable-image flag is clear";
    case LoadError::kOptionalHeaderSize: return "the optional header is not 224 bytes";
    case LoadError::kSectionCount: return "32768 or more sections";
    case LoadError::kSectionTableTruncated: return "the input ends inside the section table";
    case LoadError::kSectionData: return "a section's raw data lies outside the input";
    case LoadError::kImageSize: return "the image size is 0";
    case LoadError::kReservation: return "no memory for the image";
    case LoadError::kSectionMapping: return "a header or section copy leaves the input or the image";
    case LoadError::kRelocation: return "a malformed relocation block or target";
    case LoadError::kImportTable: return "the import table leaves the image";
    case LoadError::kImportModule: return "an imported module cannot be found or loaded";
    case LoadError::kImportProcedure: return "an import names a procedure the module lacks";
    case LoadError::kImageWrite: return "the image cannot be written into the process";
    case LoadError::kEntryPointOutside: return "the entry point lies past the image";
    case LoadError::kEntryRefused: return "the entry routine refused the attach";
    case LoadError::kEntryFailed: return "the attach call faulted or ran out of time";
  }
  return "unknown";
}

int ModuleImage::Refuse(LoadError error) {
  last_load_error_ = error;
  LoaderDebugLog("Load refused: " + std::string(LoadErrorText(error)));
  return 0;
}

void ModuleImage::Release() {
  dosHeader_ = {};
  ntHeaders_ = {};
  sections_.clear();
  sections_.shrink_to_fit();
}

std::unique_ptr<ModuleImage> ModuleImage::Clone() const {
  auto copy = std::make_unique<ModuleImage>(*process_);
  copy->imageBase_ = imageBase_;
  copy->dosHeader_ = dosHeader_;
  copy->ntHeaders_ = ntHeaders_;
  copy->sections_ = sections_;
  copy->image_size_ = image_size_;
  return copy;
}

bool ModuleImage::IsDll() const {
  return (ntHeaders_.FileHeader.Characteristics & pe::kFileDll) != 0;
}

int ModuleImage::Load(const ByteArray& bytes) {
  last_load_error_ = LoadError::kNone;
  if (imageBase_ != 0) return Refuse(LoadError::kAlreadyLoaded);
  const uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  if (ParseHeaders(data, size) == 0) return 0;
  const int computed_size = ComputeImageSize();
  if (computed_size == 0) return 0;

  const auto image_size = static_cast<uint32_t>(computed_size);
  uint32_t image = process_->AllocateImage(ntHeaders_.OptionalHeader.ImageBase, image_size);
  if (image == 0) image = process_->AllocateImage(0, image_size);
  if (image == 0) return Refuse(LoadError::kReservation);

  // One cleanup path for every failure after the reservation. A step that
  // gives 0 has recorded why; the checks of Load itself name theirs.
  auto fail = [&](LoadError why = LoadError::kNone) {
    if (why != LoadError::kNone) Refuse(why);
    process_->FreeImage(image);
    return 0;
  };

  ImageBuffer buffer(image, image_size);
  if (MapSections(buffer, data, size) == 0) return fail();
  if (Signed(ntHeaders_.OptionalHeader.DataDirectory[pe::kDirectoryBaseRelocation].Size) > 0 &&
      ApplyRelocations(buffer) == 0)
    return fail();
  if (BindImports(buffer) == 0) return fail();
  if (!CopyImageToProcess(buffer)) return fail(LoadError::kImageWrite);

  if (IsDll()) {
    const uint32_t entry = ntHeaders_.OptionalHeader.AddressOfEntryPoint;
    // An entry point of 0 means the DLL has no entry routine (PE/COFF: "for
    // DLLs, an entry point is optional"), as for a resource-only DLL; calling
    // image + 0 would run the DOS header as code. An entry outside the image
    // would run whatever lies there.
    if (entry != 0) {
      if (entry >= image_size) return fail(LoadError::kEntryPointOutside);
      if (CallEntry(image, pe::kDllProcessAttach) == 0) {
        // A routine that refused the attach hears of the detach; one that
        // faulted or ran out of time is not run again, since the same code
        // would only fail (or spin to the limit) once more.
        if (!process_->LastCallReturned()) return fail(LoadError::kEntryFailed);
        CallEntry(image, pe::kDllProcessDetach);
        return fail(LoadError::kEntryRefused);
      }
    }
  }

  image_size_ = image_size;
  imageBase_ = image;
  return 1;
}

bool ModuleImage::CopyImageToProcess(const ImageBuffer& image) {
  // The reservation is zero-filled already; only the pages a step wrote are
  // written into the process.
  return image.ForEachWrittenPage([&](int64_t offset, std::span<const uint8_t> bytes) {
    return process_->CopyToProcess(image.Address() + static_cast<uint32_t>(offset), bytes);
  });
}

uint32_t ModuleImage::CallEntry(uint32_t image, uint32_t reason) {
  const uint32_t entry = ntHeaders_.OptionalHeader.AddressOfEntryPoint;
  if (entry == 0) return 0;
  return CallAddress(*process_, image + entry, 0, reason, 0);
}

void ModuleImage::Unload() {
  if (imageBase_ == 0) return;
  if (IsDll()) CallEntry(imageBase_, pe::kDllProcessDetach);
  process_->FreeImage(imageBase_);
  imageBase_ = 0;
  image_size_ = 0;
}

uint32_t ModuleImage::FindExport(const Text& name) const {
  if (imageBase_ == 0) return 0;
  // No export carries the empty name; a table entry that is empty is not a
  // name that a caller can mean.
  if (name.empty()) return 0;
  const pe::IMAGE_DATA_DIRECTORY& directory =
      ntHeaders_.OptionalHeader.DataDirectory[pe::kDirectoryExport];
  if (directory.Size == 0) return 0;

  const MappedImageView image(*process_, imageBase_, image_size_);
  const auto directory_bytes = image.Fixed<pe::kExportDirectorySize>(directory.VirtualAddress);
  if (!directory_bytes) return 0;
  pe::IMAGE_EXPORT_DIRECTORY exports;
  pe::DecodeExportDirectory(*directory_bytes, exports);

  const int64_t functions = exports.NumberOfFunctions;
  const int64_t names = exports.NumberOfNames;
  if (names == 0 || functions == 0) return 0;
  // A table that does not fit in the image is malformed (this also bounds
  // counts with the top bit set).
  if (!image.Contains(exports.AddressOfFunctions, functions * 4)) return 0;

  // So must the name-ordinal table, one 16-bit index per name: this bounds
  // the name walk below by the image's size.
  if (!image.Contains(exports.AddressOfNameOrdinals, names * 2)) return 0;

  // The names are read one after another from the first one, as they lie in
  // the name area; the name-pointer table is consulted for its first entry.
  const auto first_name = image.Read32(exports.AddressOfNames);
  if (!first_name) return 0;
  int64_t name_at = *first_name;
  for (int64_t i = 0; i < names; ++i) {
    // A zero byte is an empty name, which no lookup asks for: a run of them
    // is passed in one step rather than name by name.
    const int64_t empty_names = image.ZeroRun(name_at);
    if (empty_names > 0) {
      i += empty_names - 1;
      name_at += empty_names;
      continue;
    }
    const auto candidate = image.CString(name_at);
    if (!candidate) return 0;
    name_at += static_cast<int64_t>(candidate->size()) + 1;
    if (*candidate != name.bytes()) continue;

    const auto index = image.Read16(static_cast<int64_t>(exports.AddressOfNameOrdinals) + 2 * i);
    if (!index || *index >= functions) return 0;
    const auto rva = image.Read32(static_cast<int64_t>(exports.AddressOfFunctions) + 4 * int64_t{*index});
    // An empty slot of the address table names no function, and an address
    // outside the image is not this image's code.
    if (!rva || *rva == 0 || *rva >= image_size_) return 0;
    // A forwarder ("OTHER.Name") points into the export directory itself; it
    // is text, not code, and calling it would run the text. Such exports are
    // refused rather than returned.
    const int64_t directory_end = static_cast<int64_t>(directory.VirtualAddress) + directory.Size;
    if (*rva >= directory.VirtualAddress && *rva < directory_end) return 0;
    return imageBase_ + *rva;
  }
  return 0;
}

uint32_t ModuleImage::EntryPointAddress() const {
  if (imageBase_ == 0) return 0;
  return imageBase_ + ntHeaders_.OptionalHeader.AddressOfEntryPoint;
}

uint32_t ModuleImage::GetImageBase() const { return imageBase_; }

int ModuleImage::ParseHeaders(const uint8_t* data, std::size_t size) {
  const ByteView input(std::span<const uint8_t>(data, data == nullptr ? 0 : size));
  const auto dos = input.Fixed<pe::kDosHeaderSize>(0);
  if (!dos) return Refuse(LoadError::kDosHeaderTruncated);
  pe::DecodeDosHeader(*dos, dosHeader_);
  if (dosHeader_.e_magic != pe::kDosSignature) return Refuse(LoadError::kDosSignature);
  if (dosHeader_.e_lfanew < 0) return Refuse(LoadError::kNtHeadersOffset);

  const auto nt = input.Fixed<pe::kNtHeadersSize>(dosHeader_.e_lfanew);
  if (!nt) return Refuse(LoadError::kNtHeadersTruncated);
  pe::DecodeNtHeaders(*nt, ntHeaders_);
  if (ntHeaders_.Signature != pe::kNtSignature) return Refuse(LoadError::kNtSignature);
  if ((ntHeaders_.FileHeader.Characteristics & pe::kFileExecutableImage) == 0)
    return Refuse(LoadError::kNotExecutable);
  if (ntHeaders_.FileHeader.SizeOfOptionalHeader != pe::kOptionalHeader32Size)
    return Refuse(LoadError::kOptionalHeaderSize);
  // The count is a signed 16-bit value on the platform; 32768 and more is
  // malformed.
  const uint16_t count = ntHeaders_.FileHeader.NumberOfSections;
  if (count >= 0x8000) return Refuse(LoadError::kSectionCount);
  if (ReadSectionTable(input, dosHeader_.e_lfanew, count, sections_) == 0)
    return Refuse(LoadError::kSectionTableTruncated);

  for (const auto& section : sections_) {
    const int64_t pointer = Signed(section.PointerToRawData);
    const int64_t raw = Signed(section.SizeOfRawData);
    if (pointer < 0 || raw < 0 || pointer + raw > input.Size()) return Refuse(LoadError::kSectionData);
  }
  return 1;
}

int ModuleImage::ComputeImageSize() {
  const pe::IMAGE_OPTIONAL_HEADER32& optional = ntHeaders_.OptionalHeader;
  const int64_t alignment = Signed(optional.SectionAlignment);
  const int64_t headers = Signed(optional.SizeOfHeaders);
  if (headers < 0) return Refuse(LoadError::kImageSize);
  int64_t size = AlignUp(headers, alignment);
  for (const auto& section : sections_) {
    const int64_t address = Signed(section.VirtualAddress);
    const int64_t raw = Signed(section.SizeOfRawData);
    const int64_t virtual_size = Signed(section.VirtualSize);
    if (address < 0 || raw < 0 || virtual_size < 0) return Refuse(LoadError::kImageSize);
    size = std::max(size, AlignUp(address + std::max(raw, virtual_size), alignment));
  }
  // The size is handed on as a signed 32-bit count.
  if (size <= 0 || size > 0x7FFFFFFF) return Refuse(LoadError::kImageSize);
  return static_cast<int>(size);
}

int ModuleImage::MapSections(ImageBuffer& image, const uint8_t* data, std::size_t size) {
  const ByteView input(std::span<const uint8_t>(data, data == nullptr ? 0 : size));

  // The header block plus one more section table's worth of bytes, as far
  // as the input and the image hold them: the extra table's worth reaches
  // past the headers and, in a small file, past its end, where there is
  // nothing to copy (the image keeps its zeros there).
  const int64_t header_bytes = Signed(ntHeaders_.OptionalHeader.SizeOfHeaders) +
                               kSectionHeaderSize * ntHeaders_.FileHeader.NumberOfSections;
  if (header_bytes < 0) return Refuse(LoadError::kSectionMapping);
  const int64_t copied = std::min({header_bytes, input.Size(), image.Size()});
  if (!image.CopyIn(0, *input.Sub(0, copied))) return Refuse(LoadError::kSectionMapping);

  for (const auto& section : sections_) {
    if (section.VirtualAddress == 0) break;
    const auto raw = input.Sub(section.PointerToRawData, section.SizeOfRawData);
    if (!raw || !image.CopyIn(section.VirtualAddress, *raw)) return Refuse(LoadError::kSectionMapping);
  }

  if (ReadHeaderCopies(image) == 0) return Refuse(LoadError::kSectionMapping);
  return 1;
}

int ModuleImage::ReadHeaderCopies(const ImageBuffer& bytes) {
  const auto dos = bytes.Fixed<pe::kDosHeaderSize>(0);
  if (!dos) return 0;
  pe::DecodeDosHeader(*dos, dosHeader_);
  if (dosHeader_.e_lfanew < 0) return 0;
  const auto nt = bytes.Fixed<pe::kNtHeadersSize>(dosHeader_.e_lfanew);
  if (!nt) return 0;
  pe::DecodeNtHeaders(*nt, ntHeaders_);
  const uint16_t count = ntHeaders_.FileHeader.NumberOfSections;
  if (count >= 0x8000) return 0;
  return ReadSectionTable(bytes, dosHeader_.e_lfanew, count, sections_);
}

int ModuleImage::ApplyRelocations(ImageBuffer& image) {
  const uint32_t delta = image.Address() - ntHeaders_.OptionalHeader.ImageBase;  // modulo 2^32
  int64_t p = ntHeaders_.OptionalHeader.DataDirectory[pe::kDirectoryBaseRelocation].VirtualAddress;
  // The directory's Size is not a bound: the table ends at the first block
  // whose VirtualAddress is 0. Each block moves p on by at least 8 bytes and
  // must lie inside the image, so the walk ends.
  for (;;) {
    const auto header = image.Fixed<pe::kBaseRelocationSize>(p);
    if (!header) return Refuse(LoadError::kRelocation);
    pe::IMAGE_BASE_RELOCATION block;
    pe::DecodeBaseRelocation(*header, block);
    if (block.VirtualAddress == 0) return 1;
    const int64_t block_size = Signed(block.SizeOfBlock);
    if (block_size < static_cast<int64_t>(pe::kBaseRelocationSize) || !image.Contains(p, block_size))
      return Refuse(LoadError::kRelocation);
    const int64_t count = (block_size - 8) / 2;
    for (int64_t i = 0; i < count; ++i) {
      const uint16_t entry = *image.Read16(p + 8 + 2 * i);
      if ((entry >> 12) != pe::kRelocationHighLow) continue;
      const int64_t target = static_cast<int64_t>(block.VirtualAddress) + (entry & 0x0FFF);
      const auto value = image.Read32(target);
      if (!value || !image.Write32(target, *value + delta)) return Refuse(LoadError::kRelocation);
    }
    p += block_size;
  }
}

int ModuleImage::BindImports(ImageBuffer& image) {
  const uint32_t rva = ntHeaders_.OptionalHeader.DataDirectory[pe::kDirectoryImport].VirtualAddress;
  if (rva == 0) return 1;
  // Each record moves on by 20 bytes and must lie in the image; so does each
  // thunk by 4 bytes: both walks end.
  for (int64_t at = rva;; at += static_cast<int64_t>(pe::kImportDescriptorSize)) {
    const auto record = image.Fixed<pe::kImportDescriptorSize>(at);
    if (!record) return Refuse(LoadError::kImportTable);
    pe::IMAGE_IMPORT_DESCRIPTOR descriptor;
    pe::DecodeImportDescriptor(*record, descriptor);
    if (descriptor.FirstThunk == 0) return 1;

    // The names are copies: the thunk writes below change the buffer.
    const auto module = image.CString(descriptor.Name);
    if (!module) return Refuse(LoadError::kImportTable);
    uint32_t handle = process_->FindModule(*module);
    if (handle == 0) handle = process_->LoadModule(*module);
    if (handle == 0) return Refuse(LoadError::kImportModule);

    for (int64_t thunk = descriptor.FirstThunk;; thunk += 4) {
      const auto value = image.Read32(thunk);
      if (!value) return Refuse(LoadError::kImportTable);
      if (*value == 0) break;
      uint32_t address = 0;
      if ((*value & pe::kOrdinalFlag32) != 0) {
        address = process_->FindProcedureByOrdinal(handle, static_cast<uint16_t>(*value & 0xFFFF));
      } else {
        // IMAGE_IMPORT_BY_NAME: a 16-bit hint, then the name.
        const auto procedure = image.CString(static_cast<int64_t>(*value) + 2);
        if (!procedure) return Refuse(LoadError::kImportTable);
        address = process_->FindProcedure(handle, *procedure);
      }
      if (address == 0) return Refuse(LoadError::kImportProcedure);
      if (!image.Write32(thunk, address)) return Refuse(LoadError::kImportTable);
    }
  }
}

}  // namespace pindrel
