// The tagging step of a batch of downloads: the parse's texts in UTF-8 and
// the batch's one cover, handed to each MP3 and MP4 download as its
// finish_part.
//
//   auto cover = std::make_shared<TagCover>(ParseResult.coverUrl);
//   const MediaTags texts = TagsOfParse(ParseResult);
//   request.finish_part = TagStep(DownloadKind::kMp3, texts, cover);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/download_names.h"
#include "app/media_tags.h"
#include "app/parse_result.h"
#include "app/tag_cover.h"
#include "net/download_engine.h"

namespace pindrel {

// Title, uploader, video id and the video page's address
// ("http://" + videoSiteHost + "/video/" + videoId + "/") from the parse,
// converted from the program's code page to UTF-8; no cover yet.
MediaTags TagsOfParse(const ParseResultTexts& result);

// The finish_part of a download of `kind`: it waits for the batch's cover
// (none when `cover` is null), then writes the tags. Empty for the kinds that
// carry no tags (ASS, XML, the cover itself).
std::function<PartFinish(const std::string&)> TagStep(DownloadKind kind, MediaTags texts,
                                                      std::shared_ptr<TagCover> cover);

}  // namespace pindrel
