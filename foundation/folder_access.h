// Whether files may be made in a folder, the one home of the check that a
// download and its part may be written where the user asked: the path names
// a folder (a link to one counts) and the process may create entries in it.
//
//   check_folder("/home/user/Music").access == FolderAccess::kWritable
//   check_folder("/no/such").access == FolderAccess::kMissing   (error_number ENOENT)
//   check_folder("/etc/passwd").access == FolderAccess::kMissing (a file, not a folder)
#pragma once

#include <string>

namespace pindrel {

enum class FolderAccess {
  kWritable,
  kMissing,      // no such path, or it is no folder
  kNotWritable,  // a folder the process may not create files in
};

struct FolderCheck {
  FolderAccess access = FolderAccess::kMissing;
  int error_number = 0;  // errno of the failed call; 0 for kWritable
};

// An empty path means the current folder.
FolderCheck check_folder(const std::string& folder);

}  // namespace pindrel
