// The pure parts of Flash's rule for a movie's fetches: the origin of an
// address, the policy file reader and the sound sniff, as tables.
#include <gtest/gtest.h>

#include <QUrl>

#include "browser/cross_domain_policy.h"
#include "browser/movie_origin.h"
#include "browser/sound_sniff.h"

namespace pindrel {
namespace {

TEST(MovieOrigin, SchemeHostAndPortWithTheDefaultPortSpelledOut) {
  // Plain C strings keep the table simple; an empty origin marks an address that has none.
  const struct Row {
    const char* address;
    const char* origin;
  } rows[] = {
      {"http://player.example.com/a.swf?x=1", "http://player.example.com:80"},
      {"HTTP://Player.Example.COM:80/b", "http://player.example.com:80"},
      {"https://h.example/", "https://h.example:443"},
      {"https://h.example:8443/x", "https://h.example:8443"},
      {"http://127.0.0.1:18602/", "http://127.0.0.1:18602"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"http://user:pw@h.example/", "http://h.example:80"},
      {"file:///etc/passwd", ""},
      {"ftp://h.example/a", ""},
      {"/relative", ""},
      {"http://", ""},
  };
  // Each failure is tagged with its address. The QString result is turned into std::string so that
  // it compares with the row's C string by value.
  for (const Row& r : rows) EXPECT_EQ(OriginOf(QUrl(QString::fromLatin1(r.address))).toStdString(), r.origin) << r.address;
}

// Rows fix whom a policy file admits. A named domain matches the host in any case. "*" matches
// every host. "*.example.com" matches example.com and any name under it, but not badexample.com. A
// star anywhere else matches nothing. An address must equal the host exactly. A site-control of
// "none" denies, while "master-only" still admits. Any doubt about the document denies: an entity,
// an entry not directly under the root, another root, bad or unclosed XML, or no entry at all.
TEST(CrossDomainPolicy, WhomAPolicyFileAdmits) {
  // The padding makes the length kMaxPolicyBytes plus the tags. The XML stays well formed and
  // admits all, so only the size bound can make the "oversized" row deny.
  const QByteArray big = "<cross-domain-policy><allow-access-from domain=\"*\"/>" +
                         QByteArray(kMaxPolicyBytes, ' ') + "</cross-domain-policy>";
  const struct Row {
    const char* what;
    QByteArray xml;
    const char* host;
    // host and movie_secure describe the movie that asks; policy_secure tells whether the policy
    // came over https. The secure attribute counts only for an https policy and an http movie.
    // Left unset, it counts as true and denies; secure="false" admits.
    bool movie_secure;
    bool policy_secure;
    bool admits;
  } rows[] = {
      {"everyone", R"(<?xml version="1.0"?><cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>)",
       "player.example.com", false, false, true},
      {"the host by name, any case", R"(<cross-domain-policy><allow-access-from domain="Player.Example.com"/></cross-domain-policy>)",
       "player.example.com", false, false, true},
      {"another host", R"(<cross-domain-policy><allow-access-from domain="other.example.com"/></cross-domain-policy>)",
       "player.example.com", false, false, false},
      {"a wildcard domain: a host under it", R"(<cross-domain-policy><allow-access-from domain="*.example.com"/></cross-domain-policy>)",
       "a.b.example.com", false, false, true},
      {"a wildcard domain: the domain itself", R"(<cross-domain-policy><allow-access-from domain="*.example.com"/></cross-domain-policy>)",
       "example.com", false, false, true},
      {"a wildcard domain: a name that only ends alike", R"(<cross-domain-policy><allow-access-from domain="*.example.com"/></cross-domain-policy>)",
       "badexample.com", false, false, false},
      {"a wildcard in the middle", R"(<cross-domain-policy><allow-access-from domain="a.*.com"/></cross-domain-policy>)",
       "a.example.com", false, false, false},
      {"an address", R"(<cross-domain-policy><allow-access-from domain="127.0.0.2"/></cross-domain-policy>)",
       "127.0.0.2", false, false, true},
      {"an address that differs", R"(<cross-domain-policy><allow-access-from domain="127.0.0.2"/></cross-domain-policy>)",
       "127.0.0.20", false, false, false},
      {"https policy, http movie, secure by default", R"(<cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>)",
       "player.example.com", false, true, false},
      {"https policy, http movie, secure=\"false\"", R"(<cross-domain-policy><allow-access-from domain="*" secure="false"/></cross-domain-policy>)",
       "player.example.com", false, true, true},
      {"https policy, https movie", R"(<cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>)",
       "player.example.com", true, true, true},
      {"http policy, secure=\"true\" has no say", R"(<cross-domain-policy><allow-access-from domain="*" secure="true"/></cross-domain-policy>)",
       "player.example.com", false, false, true},
      {"site-control none", R"(<cross-domain-policy><site-control permitted-cross-domain-policies="none"/><allow-access-from domain="*"/></cross-domain-policy>)",
       "player.example.com", false, false, false},
      {"site-control master-only", R"(<cross-domain-policy><site-control permitted-cross-domain-policies="master-only"/><allow-access-from domain="*"/></cross-domain-policy>)",
       "player.example.com", false, false, true},
      {"Flash's DOCTYPE", R"(<?xml version="1.0"?><!DOCTYPE cross-domain-policy SYSTEM "http://www.adobe.com/xml/dtds/cross-domain-policy.dtd"><cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>)",
       "player.example.com", false, false, true},
      {"an entity declared", R"(<!DOCTYPE cross-domain-policy [<!ENTITY d "*">]><cross-domain-policy><allow-access-from domain="&d;"/></cross-domain-policy>)",
       "player.example.com", false, false, false},
      {"the entry nested deeper", R"(<cross-domain-policy><x><allow-access-from domain="*"/></x></cross-domain-policy>)",
       "player.example.com", false, false, false},
      {"another root", R"(<policy><allow-access-from domain="*"/></policy>)", "player.example.com", false, false, false},
      {"malformed after the entry", R"(<cross-domain-policy><allow-access-from domain="*"/></cross-domain)",
       "player.example.com", false, false, false},
      {"unclosed", R"(<cross-domain-policy><allow-access-from domain="*"/>)", "player.example.com", false, false, false},
      {"not XML", "{\"allow\": \"*\"}", "player.example.com", false, false, false},
      {"an HTML page", "<html><body>allow-access-from domain=\"*\"</body></html>", "player.example.com", false, false,
       false},
      {"empty", "", "player.example.com", false, false, false},
      {"oversized", big, "player.example.com", false, false, false},
      {"no entry", "<cross-domain-policy/>", "player.example.com", false, false, false},
  };
  for (const Row& r : rows) {
    // The row's description labels any failure, since the XML may be too long to read in a
    // message.
    SCOPED_TRACE(r.what);
    // host and movie_secure go as one braced value, the movie's side of the question.
    EXPECT_EQ(CrossDomainPolicyAdmits(r.xml, {QString::fromLatin1(r.host), r.movie_secure}, r.policy_secure),
              r.admits);
  }
}

// SniffSound answers kSound, kNotSound, or kNeedMore when there are too few first bytes to judge.
// A type starting with audio/ and a subtype is enough on its own, in any case and with parameters;
// a bare "audio/" is not. Otherwise the body must begin with an ID3 tag or a valid MPEG layer III
// frame header, whatever the type says. A header with a reserved or bad field is refused.
TEST(SoundSniff, AnAudioTypeOrTheFirstBytesOfAnMp3) {
  const struct Row {
    const char* what;
    QByteArray type;
    QByteArray first;
    // ended says no more bytes will come. One byte not yet ended gives kNeedMore. Two bytes that
    // have ended, or an empty ended body, give kNotSound rather than waiting.
    bool ended;
    SoundSniff expected;
  } rows[] = {
      {"audio/mpeg", "audio/mpeg", "", false, SoundSniff::kSound},
      {"audio type in any case, with parameters", "Audio/MP4; codecs=mp4a", "", false, SoundSniff::kSound},
      {"audio/ alone", "audio/", "{\"pw\":", false, SoundSniff::kNotSound},
      {"an ID3 tag under another type", "text/plain", QByteArray("ID3\x04\x00", 5), false, SoundSniff::kSound},
      {"an MPEG-1 layer III frame", "", QByteArray("\xff\xfb\x90\x64", 4), false, SoundSniff::kSound},
      {"an MPEG-2 layer III frame", "application/octet-stream", QByteArray("\xff\xf3\x40\xc4", 4), false,
       SoundSniff::kSound},
      {"reserved version", "", QByteArray("\xff\xeb\x90\x64", 4), false, SoundSniff::kNotSound},
      {"reserved layer", "", QByteArray("\xff\xf9\x90\x64", 4), false, SoundSniff::kNotSound},
      {"bad bit rate", "", QByteArray("\xff\xfb\xf0\x64", 4), false, SoundSniff::kNotSound},
      {"reserved sample rate", "", QByteArray("\xff\xfb\x9c\x64", 4), false, SoundSniff::kNotSound},
      {"JSON", "application/json", "{\"password\": 1}", false, SoundSniff::kNotSound},
      {"HTML", "text/html", "<html>", false, SoundSniff::kNotSound},
      {"too few bytes yet", "", QByteArray("\xff", 1), false, SoundSniff::kNeedMore},
      {"too few bytes, and no more come", "", QByteArray("\xff\xfb", 2), true, SoundSniff::kNotSound},
      {"an empty body", "text/plain", "", true, SoundSniff::kNotSound},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both sides are cast to int, so the comparison and its failure message use plain numbers.
    EXPECT_EQ(static_cast<int>(SniffSound(r.type, r.first, r.ended)), static_cast<int>(r.expected));
  }
}

}  // namespace
}  // namespace pindrel
