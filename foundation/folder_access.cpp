#include "foundation/folder_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pindrel {

FolderCheck check_folder(const std::string& folder) {
  const char* path = folder.empty() ? "." : folder.c_str();
  struct stat st {};
  if (::stat(path, &st) != 0) return {FolderAccess::kMissing, errno};
  if (!S_ISDIR(st.st_mode)) return {FolderAccess::kMissing, ENOTDIR};
  // Writing an entry takes both: write to change the folder, search to reach
  // the new file in it.
  if (::access(path, W_OK | X_OK) != 0) return {FolderAccess::kNotWritable, errno};
  return {FolderAccess::kWritable, 0};
}

}  // namespace pindrel
