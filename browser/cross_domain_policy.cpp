/*
 * Decides whether a host's crossdomain.xml admits a movie by reading the document once with
 * QXmlStreamReader and acting only on elements directly under the root. A matching
 * allow-access-from sets a grant and a site-control of "none" closes the file. Both are weighed
 * only after the whole document has parsed, so a later parse error or closing site-control
 * overrides an earlier grant.
 */
#include "browser/cross_domain_policy.h"

#include <QXmlStreamReader>

namespace pindrel {

namespace {

// Case is ignored, and only the pattern is trimmed. "*.example.com" matches "example.com" and
// "a.b.example.com" but not "badexample.com", because the host must equal the base or end in "."
// plus the base. A star anywhere else, as in "a*.example.com", matches nothing.
bool DomainMatches(const QString& pattern_in, const QString& host_in) {
  const QString pattern = pattern_in.trimmed().toLower();
  const QString host = host_in.toLower();
  if (pattern.isEmpty() || host.isEmpty()) return false;
  if (pattern == QLatin1String("*")) return true;
  if (pattern.startsWith(QLatin1String("*."))) {
    const QString base = pattern.mid(2);
    if (base.isEmpty() || base.contains(QLatin1Char('*'))) return false;
    return host == base || host.endsWith(QLatin1Char('.') + base);
  }
  if (pattern.contains(QLatin1Char('*'))) return false;  // no other wildcard
  return host == pattern;
}

}  // namespace

bool CrossDomainPolicyAdmits(const QByteArray& xml, const PolicyReader& movie, bool policy_secure) {
  if (xml.isEmpty() || xml.size() > kMaxPolicyBytes) return false;
  QXmlStreamReader reader(xml);
  bool admitted = false;
  bool closed = false;  // site-control said "none"
  bool root_seen = false;
  int depth = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD) {
      // A DOCTYPE naming Flash's DTD is common; entities are not needed and
      // not taken.
      if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()) return false;
      continue;
    }
    if (token == QXmlStreamReader::EntityReference) return false;
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 1) {
        if (root_seen || reader.name() != QLatin1String("cross-domain-policy")) return false;
        root_seen = true;
        continue;
      }
      // Only direct children of the root count, so an allow-access-from nested one level deeper is
      // ignored.
      if (depth != 2) continue;
      const QXmlStreamAttributes attributes = reader.attributes();
      if (reader.name() == QLatin1String("site-control")) {
        const QString permitted = attributes.value(QLatin1String("permitted-cross-domain-policies")).toString();
        if (permitted.trimmed().toLower() == QLatin1String("none")) closed = true;
      } else if (reader.name() == QLatin1String("allow-access-from")) {
        if (!DomainMatches(attributes.value(QLatin1String("domain")).toString(), movie.host)) continue;
        // An https policy trusts an http movie only when it says so.
        const bool secure_only =
            attributes.value(QLatin1String("secure")).toString().trimmed().toLower() != QLatin1String("false");
        // secure_only holds unless the attribute reads "false". A missing or misspelled value
        // therefore keeps the strict case, and an https policy without secure="false" skips an
        // http movie.
        if (policy_secure && !movie.secure && secure_only) continue;
        admitted = true;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  if (reader.hasError() || !root_seen) return false;
  return admitted && !closed;
}

}  // namespace pindrel
