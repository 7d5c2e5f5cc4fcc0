// A host's policy file, /crossdomain.xml at the root of its origin, in
// Flash's format: which movies from other hosts may read its answers.
//
//   <cross-domain-policy>
//     <site-control permitted-cross-domain-policies="master-only"/>
//     <allow-access-from domain="*.example.com" secure="false"/>
//   </cross-domain-policy>
//
//   cross_domain_policy_admits(xml, {"www.example.com", /*secure=*/false}, /*policy_secure=*/true)
//
// domain is a host name or address ("player.example.com", "127.0.0.2"), "*"
// for every host, or "*.example.com" for example.com and every host under
// it; names compare without regard to case. A policy served over https
// admits a movie served over http only where its entry says
// secure="false". site-control with "none" admits nobody. Anything else
// denies: no such entry, an entry outside the root element, a root element
// of another name, a document that is malformed, not XML, declares
// entities, or is larger than kMaxPolicyBytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace pindrel {

// Policy files are a few lines; a bigger one is refused unread.
inline constexpr qsizetype kMaxPolicyBytes = 16 * 1024;

struct PolicyReader {
  QString host;  // the movie's host, as in its address
  bool secure;   // the movie was served over https
};

bool CrossDomainPolicyAdmits(const QByteArray& xml, const PolicyReader& movie, bool policy_secure);

}  // namespace pindrel
