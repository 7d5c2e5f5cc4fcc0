// ResponseHead: see response_head.h.
#include "net/response_head.h"

#include <cstring>

#include "foundation/ascii_case.h"

namespace pindrel {
namespace {

// The statuses libcurl follows when it is told to follow redirections.
bool IsFollowedStatus(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool HasLocation(std::string_view block) {
  for (std::size_t p = block.find("\r\n"); p != std::string_view::npos; p = block.find("\r\n", p + 2)) {
    if (starts_with_ascii_lower(block.substr(p + 2), "location:")) return true;
  }
  return false;
}

}  // namespace

int StatusOfHeaderBlock(std::string_view block) {
  if (!block.starts_with("HTTP/")) return 0;
  const std::size_t space = block.find(' ');
  if (space == std::string_view::npos || space + 4 > block.size()) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (block[i] < '0' || block[i] > '9') return 0;
    status = status * 10 + (block[i] - '0');
  }
  return status;
}

bool ResponseHead::AddLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    block_.clear();
    complete_ = false;
    overflow_ = false;
  } else if (complete_) {
    return false;  // a trailer
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (block_.size() + line.size() + 2 > kMaxBlock) {
    overflow_ = true;
  } else {
    block_.append(line);
    block_.append("\r\n");
  }
  if (!line.empty()) return false;
  const int code = StatusOfHeaderBlock(block_);
  // An interim response ("100 Continue") is not the final one; nor is a
  // redirection that will be followed: its block does not count until the
  // next response replaces it, so a failure on the way leaves no head at all.
  if (code >= 100 && code <= 199) return false;
  if (follows_ && IsFollowedStatus(code) && HasLocation(block_)) return true;
  complete_ = true;
  return false;
}

bool ResponseHead::CopyTo(char* buffer, std::size_t size) const {
  if (!complete_ || overflow_ || block_.size() + 1 > size) return false;
  std::memcpy(buffer, block_.data(), block_.size());
  buffer[block_.size()] = '\0';
  return true;
}

}  // namespace pindrel
