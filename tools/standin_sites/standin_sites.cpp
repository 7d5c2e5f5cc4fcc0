#include "tools/standin_sites/standin_sites.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/flash_player/audio_player_swf.h"
#include "tools/loopback_server/range_answer.h"
#include "tools/standin_sites/demo_media.h"
#include "tools/standin_sites/demo_videos.h"
#include "tools/standin_sites/site_pages.h"

namespace pindrel::standin {

namespace {

// A 200 response with a single Content-Type header.
ScriptedResponse ok(std::string type, std::string body) {
  return ScriptedResponse{200, {{"Content-Type", std::move(type)}}, std::move(body)};
}

constexpr const char* kHtml = "text/html; charset=utf-8";

// Matches the key as a whole query parameter, bare or followed by '='. The leading "&" lets the
// first parameter match like the rest: "/?x=1&api_error" gives "&x=1&api_error", the hit at 5 ends
// the string, so true; "/?api_errors" fails since 's' follows the key.
bool has_query_key(const RecordedRequest& r, const std::string& key) {
  const std::size_t q = r.target.find('?');
  if (q == std::string::npos) return false;
  const std::string query = "&" + r.target.substr(q + 1);
  for (std::size_t at = query.find("&" + key); at != std::string::npos; at = query.find("&" + key, at + 1)) {
    const std::size_t after = at + 1 + key.size();
    if (after == query.size() || query[after] == '=' || query[after] == '&') return true;
  }
  return false;
}

// A media file with its entity tag, answering ranges as the tools' file
// servers do (range_answer.h).
RouteHandler media(std::string type, std::string bytes, const std::atomic<std::size_t>& rate) {
  // The bytes are held once behind a shared pointer that every call of the returned handler
  // shares.
  auto body = std::make_shared<const std::string>(std::move(bytes));
  // The entity tag is the FNV-1a hash of the bytes and the size, both in hex, so it changes with
  // the content; a 417-byte file gives a tag ending "-1a1".
  std::uint32_t h = 2166136261u;
  for (unsigned char c : *body) h = (h ^ c) * 16777619u;
  char etag[40];
  std::snprintf(etag, sizeof etag, "\"%08x-%zx\"", h, body->size());
  return [type = std::move(type), body, tag = std::string(etag), &rate](const RecordedRequest& r) {
    ScriptedResponse res{200, {{"Content-Type", type}, {"ETag", tag}, {"Accept-Ranges", "bytes"}}, {}};
    // The atomic rate is read at each request, not when the route is made.
    res.bytes_per_second = rate;
    const RangeAnswer part = answer_range(r.header("Range"), r.header("If-Range"), FileVersion{body->size(), tag, {}, true});
    // An unsatisfiable range gets a 416 with only Content-Range: no body, type or tag.
    if (part.status == 416) return ScriptedResponse{416, {{"Content-Range", part.content_range}}, {}};
    if (part.status == 206) {
      res.status = 206;
      res.headers.emplace_back("Content-Range", part.content_range);
    }
    // The body runs from part.from to the end of the file, copied for each response.
    res.body = body->substr(part.from);
    return res;
  };
}

}  // namespace

StandinSites::StandinSites() { add_routes(); }

StandinSites::~StandinSites() { stop(); }

std::string StandinSites::host(const LoopbackServer& s) { return "127.0.0.1:" + std::to_string(s.port()); }

bool StandinSites::start(int port_base) {
  // The array order fixes the ports: video site N, mirror N+1, player N+2, maker N+3, forum N+4;
  // with 0 each asks for an ephemeral port.
  LoopbackServer* servers[] = {&video_site_, &mirror_, &player_, &maker_, &forum_};
  for (int i = 0; i < 5; ++i) {
    if (!servers[i]->start(port_base == 0 ? 0 : port_base + i)) {
      // On any failure every server is stopped, including those already listening, so start never
      // leaves some of them running.
      stop();
      return false;
    }
  }
  return true;
}

// Stops in the reverse of the order start uses.
void StandinSites::stop() {
  forum_.stop();
  maker_.stop();
  player_.stop();
  mirror_.stop();
  video_site_.stop();
}

// Bytes set here override the named manifest until use_manifest clears them.
void StandinSites::set_manifest(std::string bytes) {
  std::lock_guard<std::mutex> lock(manifest_mutex_);
  manifest_ = std::make_unique<std::string>(std::move(bytes));
}

bool StandinSites::use_manifest(const std::string& name) {
  bool known = false;
  // The name is checked before any state changes, so an unknown name leaves the current manifest
  // as it was.
  for (const std::string& n : manifest_names()) known = known || n == name;
  if (!known) return false;
  std::lock_guard<std::mutex> lock(manifest_mutex_);
  manifest_.reset();
  manifest_name_ = name;
  return true;
}

void StandinSites::add_routes() {
  // Pages carry absolute addresses of the mirror itself, so they are made
  // when asked for, once the port is known.
  const std::string mp4 = demo_mp4();
  for (const DemoVideo& v : demo_videos()) {
    // Captures a reference into the static video table, which outlives the servers.
    mirror_.route("GET", "/video/" + v.id, [this, &v](const RecordedRequest&) {
      return ok(kHtml, mirror_video_page(v, "http://" + mirror_host()));
    });
    video_site_.route("GET", "/video/" + v.id + "/", [this, &v](const RecordedRequest&) {
      return ok(kHtml, video_site_page(v, "http://" + mirror_host()));
    });
    // The type follows the extension: anything not ending ".png" is drawn and served as JPEG.
    const bool png = v.cover_file.size() > 4 && v.cover_file.substr(v.cover_file.size() - 4) == ".png";
    mirror_.route("GET", v.cover_file,
                  media(png ? "image/png" : "image/jpeg", cover_picture(v.id, png ? "PNG" : "JPEG"), media_rate_));
    mirror_.route("GET", "/mp3/" + v.id + ".mp3", media("audio/mpeg", tone_mp3(), media_rate_));
    mirror_.route("GET", "/mp4/" + v.id + ".mp4", media("video/mp4", mp4, media_rate_));
    mirror_.route("GET", "/ass/" + v.id + ".ass", media("text/plain; charset=utf-8", ass_comments(v.title), media_rate_));
    mirror_.route("GET", "/xml/" + v.id + ".xml", media("text/xml; charset=utf-8", xml_comments(v.id), media_rate_));
  }

  player_.route("GET", "/source/js/libs/player/audioplayer.swf", ok("application/x-shockwave-flash", audio_player_swf()));

  maker_.route("GET", "/api/qelvo.txt", [this](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(manifest_mutex_);
    // The lock is held while the text is built, so a concurrent set_manifest or use_manifest
    // cannot swap it mid-answer.
    return ok("text/plain; charset=gbk", manifest_ ? *manifest_ : update_manifest(manifest_name_, "http://" + maker_host()));
  });
  // Only the presence of api_error matters; its value, if any, is ignored.
  maker_.route("GET", "/", [](const RecordedRequest& r) {
    return ok(kHtml, has_query_key(r, "api_error") ? maker_error_page() : maker_home_page());
  });
  maker_.route("GET", "/Vantoro-jiexi.html", ok(kHtml, maker_tool_page()));
  // Both release paths serve the same 22-byte body: four signature bytes and 18 zero bytes.
  for (const char* release : {"/download/pindrel-1.0.zip", "/download/pindrel-1.1.zip"})
    maker_.route("GET", release, ok("application/zip", std::string("PK\x05\x06", 4) + std::string(18, '\0')));

  forum_.route("GET", "/", ok(kHtml, forum_home_page()));
}

}  // namespace pindrel::standin
