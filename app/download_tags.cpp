// TagsOfParse and TagStep: see download_tags.h.
#include "app/download_tags.h"

#include "app/site_hosts.h"
#include "foundation/code_page/code_page.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

MediaTags TagsOfParse(const ParseResultTexts& result) {
  MediaTags tags;
  tags.title = local_to_utf8(result.title);
  tags.artist = local_to_utf8(result.uploader);
  tags.video_id = local_to_utf8(result.videoId);
  // The page address is built only with a video id: VideoPagePrefix, then the id, then "/".
  if (!result.videoId.empty())
    tags.address = local_to_utf8(concat_text({VideoPagePrefix(), result.videoId, local_text(u8"/")}));
  return tags;
}

std::function<PartFinish(const std::string&)> TagStep(DownloadKind kind, MediaTags texts,
                                                      std::shared_ptr<TagCover> cover) {
  // Other kinds get an empty function, which the download code takes as "no finish step".
  if (kind != DownloadKind::kMp3 && kind != DownloadKind::kMp4) return {};
  return [kind, texts = std::move(texts), cover = std::move(cover)](const std::string& part_path) {
    MediaTags tags = texts;
    if (cover) {
      // The cover is read each time the step runs at the end of a download, not when TagStep
      // builds it.
      const TagPicture& picture = cover->Picture();
      tags.cover = picture.bytes;
      tags.cover_is_png = picture.png;
    }
    // Tags are written into the part file at part_path, and the writer's result becomes the
    // download's finish result.
    return kind == DownloadKind::kMp3 ? WriteMp3Tags(part_path, tags) : WriteMp4Tags(part_path, tags);
  };
}

}  // namespace pindrel
