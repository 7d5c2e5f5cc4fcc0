#include "app/site_hosts.h"

#include "app/site_constants.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

namespace {

Text HttpAddress(const Text& host, const char8_t* path) {
  return concat_text(local_text(u8"http://"), host, local_text(path));
}

}  // namespace

SiteHosts BuiltInSiteHosts() {
  return SiteHosts{local_text(PINDREL_VIDEO_SITE_HOST), local_text(PINDREL_MIRROR_HOST),
                   local_text(PINDREL_PLAYER_HOST),     local_text(PINDREL_MAKER_HOST),
                   local_text(PINDREL_FORUM_HOST),      local_text(PINDREL_FORUM_DOMAIN)};
}

SiteHosts& CurrentSiteHosts() {
  // Built from the constants on the first call only; every later call returns this same object,
  // and an assignment to it stays in force.
  static SiteHosts hosts = BuiltInSiteHosts();
  return hosts;
}

Text VideoPagePrefix() { return HttpAddress(CurrentSiteHosts().videoSiteHost, u8"/video/"); }

Text ExampleVideoAddress() { return HttpAddress(CurrentSiteHosts().videoSiteHost, u8"/video/av1917648/"); }

Text MirrorLinkPrefix() { return HttpAddress(CurrentSiteHosts().mirrorHost, u8""); }

Text MirrorPageAddress(const Text& videoId) {
  return concat_text(HttpAddress(CurrentSiteHosts().mirrorHost, u8"/video/"), videoId);
}

Text ForumHomeAddress() { return HttpAddress(CurrentSiteHosts().forumHost, u8"/"); }

Text HyperlinkTarget() { return HttpAddress(CurrentSiteHosts().makerHost, u8"/Vantoro-jiexi.html"); }

}  // namespace pindrel
