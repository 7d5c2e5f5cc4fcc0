// The origin of an address as Flash's rule sees it: its scheme, host and
// port, the port spelled out ("http://player.example.com:80"). Two addresses
// with one origin are one host to a movie.
//
//   origin_of(QUrl("HTTP://Player.Example.com/a.swf")) == "http://player.example.com:80"
//   origin_of(QUrl("file:///etc/passwd")).isEmpty()
#pragma once

#include <QString>
#include <QUrl>

namespace pindrel {

// Empty for an address that is not absolute http(s) with a host.
QString OriginOf(const QUrl& address);

// The address of the origin's policy file, "<origin>/crossdomain.xml".
QUrl PolicyAddressOf(const QString& origin);

}  // namespace pindrel
