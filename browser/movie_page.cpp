/*
 * Produces the HTML page that hosts Ruffle for one movie, and the addresses that tie the page to
 * the program. The page's script replaces window.fetch. Ruffle's own files under the page origin
 * are read whole. Any other GET becomes a request to the fetch path with the absolute target in a
 * url query item, and its answer streams back as a Response that names the target as its url.
 * FetchAddress builds such a request address and FetchTarget reads the target back out. The page
 * reports its progress as console lines beginning "pindrel: ".
 */
#include "browser/movie_page.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrlQuery>

namespace pindrel {

namespace {

// The page. %1 is the movie's address as a JSON string.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>movie</title>
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; background: transparent; }
#movie, ruffle-player, ruffle-object { display: block; width: 100%; height: 100%; }
</style>
<script>
(function () {
  'use strict';
  var origin = 'pindrel://box';
  var movieAddress = %1;

  // What the page reports, one console line each, beginning "pindrel: ".
  function note(what) { console.info('pindrel: ' + what); }
  note('page started');

  // Bytes of a binary string (XMLHttpRequest with charset x-user-defined).
  function bytesOf(text, from) {
    var out = new Uint8Array(text.length - from);
    for (var i = from; i < text.length; ++i) out[i - from] = text.charCodeAt(i) & 0xff;
    return out;
  }

  // A Response that says it came from `url`: Ruffle takes the movie's own
  // address (and with it the movie's variables) from there.
  function responseFor(body, type, url) {
    var r = new Response(body, { status: 200, headers: { 'Content-Type': type } });
    Object.defineProperty(r, 'url', { value: url });
    return r;
  }

  // One GET over XMLHttpRequest, as a fetch() Response for `target` whose
  // body streams.
  function viaRequest(url, target) {
    return new Promise(function (resolve, reject) {
      var x = new XMLHttpRequest();
      var sent = 0, answered = false, controller = null, ended = false;
      var body = new ReadableStream({ start: function (c) { controller = c; } });
      function pass() {
        var text = x.responseText;
        if (text.length > sent) { controller.enqueue(bytesOf(text, sent)); sent = text.length; }
      }
      function answer() {
        if (answered) return;
        answered = true;
        resolve(responseFor(body, x.getResponseHeader('Content-Type') || 'application/octet-stream', target));
      }
      x.open('GET', url);
      x.overrideMimeType('text/plain; charset=x-user-defined');
      x.onreadystatechange = function () { if (x.readyState >= 2 && x.status !== 0) answer(); };
      x.onprogress = function () { answer(); pass(); };
      x.onload = function () { answer(); pass(); if (!ended) { ended = true; controller.close(); } };
      x.onerror = x.onabort = x.ontimeout = function () {
        if (ended) return;
        ended = true;
        if (answered) controller.error(new TypeError('network error'));
        else reject(new TypeError('Failed to fetch ' + url));
      };
      x.send();
    });
  }

  // Ruffle's own files: whole, as they are local.
  function ownFile(url) {
    return new Promise(function (resolve, reject) {
      var x = new XMLHttpRequest();
      x.open('GET', url);
      x.responseType = 'arraybuffer';
      x.onload = function () {
        if (/\.wasm$/.test(url)) note('player module fetched');
        resolve(responseFor(x.response, x.getResponseHeader('Content-Type') || 'application/octet-stream', url));
      };
      x.onerror = function () { reject(new TypeError('Failed to fetch ' + url)); };
      x.send();
    });
  }

  window.fetch = function (resource, init) {
    var request = resource instanceof Request ? resource : null;
    var url = request ? request.url : String(resource);
    var method = ((init && init.method) || (request && request.method) || 'GET').toUpperCase();
    if (method !== 'GET') return Promise.reject(new TypeError('only GET is allowed: ' + method + ' ' + url));
    var absolute;
    try { absolute = new URL(url, movieAddress).href; } catch (e) { absolute = url; }
    if (absolute.indexOf(origin + '/') === 0) return ownFile(absolute);
    return viaRequest(origin + '/fetch?url=' + encodeURIComponent(absolute), absolute);
  };

  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    publicPath: origin + '/ruffle/',
    polyfills: false,
    autoplay: 'on',
    unmuteOverlay: 'hidden',
    splashScreen: false,
    contextMenu: 'off',
    showSwfDownload: false,
    warnOnUnsupportedContent: false,
    upgradeToHttps: false,
    letterbox: 'off',
    // A bar of the box's size needs no GPU; trying WebGL first costs about
    // half a second where there is none.
    preferredRenderer: 'canvas',
    openUrlMode: 'deny',
    allowScriptAccess: false,
    // Ruffle's own messages: warnings and errors only. The movie's trace()
    // lines come through the trace observer below, not Ruffle's log.
    logLevel: 'warn'
  };

  // Shim for Ruffle 0.6: a movie it cannot run (not a SWF, cut short,
  // corrupt) ends its instance without an event, and says so on the console
  // alone ("Ruffle instance destroyed."). This is the one console line the
  // page watches; `ended` is called when it comes.
  function watchForRuffleInstanceEnd(ended) {
    var log = console.log;
    console.log = function () {
      log.apply(console, arguments);
      if (arguments[0] === 'Ruffle instance destroyed.') ended();
    };
  }

  window.addEventListener('DOMContentLoaded', function () {
    note('player script loaded');
    var ruffle = window.RufflePlayer.newest();
    if (!ruffle) { note('movie failed: no player'); return; }
    var player = ruffle.createPlayer();
    player.id = 'movie';
    player.addEventListener('loadedmetadata', function () { note('movie loaded'); });
    player.addEventListener('loadeddata', function () { note('movie data'); });
    player.addEventListener('error', function () { note('movie failed'); });
    document.body.appendChild(player);
    var api = player.ruffle ? player.ruffle() : player;
    var failed = false;
    function fail(why) {
      if (failed) return;
      failed = true;
      note('movie failed' + (why ? ': ' + why : ''));
      player.remove();
    }
    watchForRuffleInstanceEnd(function () { fail(''); });
    // The movie's trace() lines, as Ruffle hands them to its observer, one
    // note each: "pindrel: trace <line>". The observer can be set once the
    // player's instance exists, which is before the movie's first frame.
    function observeTrace() {
      api.traceObserver = function (line) { note('trace ' + line); };
    }
    player.addEventListener('loadedmetadata', observeTrace);
    Promise.resolve(api.load({ url: movieAddress })).then(function () { observeTrace(); note('movie started'); },
                                                          function (e) { fail(String(e)); });
  });
})();
</script>
<script src="pindrel://box/ruffle/ruffle.js"></script>
</head><body></body></html>
)html";

}  // namespace

// The origin and page path are joined by plain concatenation, so the path needs its own leading
// slash.
QUrl MoviePageAddress() { return QUrl(QString::fromLatin1(kMovieOrigin) + QLatin1String(kMoviePagePath)); }

// Returns the page with the movie's address in place of %1 as a JavaScript string literal, quotes
// included.
QByteArray MoviePage(const QUrl& movie) {
  // The address goes in as a JSON string; "</" is broken up so that nothing
  // in it can end the script element.
  QByteArray literal = QJsonDocument::fromVariant(QVariantList{movie.toString(QUrl::FullyEncoded)}).toJson(
      QJsonDocument::Compact);
  // A QJsonDocument holds only an array or an object, so the string goes in a one-item array. The
  // compact form is ["..."], and dropping its first and last bytes leaves the quoted, escaped
  // string.
  literal = literal.mid(1, literal.size() - 2);  // the one string of the array
  // In JavaScript "<\/" reads as "</", so the string is unchanged. The HTML parser, however, no
  // longer sees a closing tag such as </script> inside the literal.
  literal.replace("</", "<\\/");
  // arg fills the page's only %1 in one pass, and the "100%" in the style is no marker. Percent
  // escapes inside the inserted address, such as %20, are not read again.
  return QString::fromUtf8(kPage).arg(QString::fromUtf8(literal)).toUtf8();
}

// Builds the fetch request address for a target, in the form FetchTarget reads back.
QUrl FetchAddress(const QString& target) {
  QUrl address(QString::fromLatin1(kMovieOrigin) + QLatin1String(kFetchPath));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(target)));
  address.setQuery(query);
  return address;
}

// Returns empty unless the scheme, the host "box" and the fetch path all match exactly, with any
// query ignored but url.
QString FetchTarget(const QUrl& address) {
  if (address.scheme() != QLatin1String(kMovieScheme) || address.host() != QLatin1String("box") ||
      address.path() != QLatin1String(kFetchPath))
    return {};
  const QUrlQuery query(address);
  // A missing url item gives empty here, and an empty one gives empty below, so callers see no
  // target either way.
  if (!query.hasQueryItem(QStringLiteral("url"))) return {};
  return query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
}

}  // namespace pindrel
