/*
 * Builds the origin string that keys policies and fetches, and the policy file's address from it.
 */
#include "browser/movie_origin.h"

namespace pindrel {

QString OriginOf(const QUrl& address) {
  if (!address.isValid() || address.isRelative() || address.host().isEmpty()) return {};
  const QString scheme = address.scheme().toLower();
  int port = -1;
  if (scheme == QLatin1String("http")) {
    port = address.port(80);
  } else if (scheme == QLatin1String("https")) {
    port = address.port(443);
  } else {
    return {};
  }
  // QUrl keeps the host in lower case, IPv6 without its brackets.
  QString host = address.host(QUrl::FullyEncoded);
  // The brackets keep an IPv6 host apart from the port that follows it.
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port);
}

QUrl PolicyAddressOf(const QString& origin) { return QUrl(origin + QLatin1String("/crossdomain.xml")); }

}  // namespace pindrel
