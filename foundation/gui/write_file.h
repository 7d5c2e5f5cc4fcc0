// Writing a file the user chose: the arrays in order, whole or not at all.
//
//   write_file(name, {picture})   // true once the file holds exactly `picture`
#pragma once

#include <QString>
#include <initializer_list>

#include "foundation/text.h"

namespace pindrel {

// Creates or replaces the file with the arrays in order, skipping empty
// ones. The bytes go to a file beside it that is renamed over it at the end,
// so on any failure the former file stays whole; a replaced file keeps its
// permission bits. False for an empty name or on any failure.
bool write_file(const QString& path, std::initializer_list<ByteArray> parts);
// The same for a name in the program's code page (a name with characters
// outside it cannot be given this way: FileDialog::path can).
bool write_file(const Text& name, std::initializer_list<ByteArray> parts);

}  // namespace pindrel
