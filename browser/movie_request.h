// One request of the movie page for "pindrel://box/fetch?url=<a>": the web
// engine's job and the MovieFetch that answers it, kept together for as long
// as both live. The job gets the body once the fetch's answer is admitted and
// its status is 2xx (Flash gave a movie no body otherwise); it fails when the
// fetch ends without that. When the job goes (the page went, or gave up), so
// do this object and the fetch.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineUrlRequestJob>

namespace pindrel {

class MovieFetch;

class MovieRequest : public QObject {
  Q_OBJECT

 public:
  // Takes `fetch` over (it becomes a child of this object), and goes with
  // `job`.
  MovieRequest(QWebEngineUrlRequestJob* job, MovieFetch* fetch, QObject* parent);

 private slots:
  void OnHead();
  void OnEnded();

 private:
  QPointer<QWebEngineUrlRequestJob> job_;
  MovieFetch* fetch_;
  bool replied_ = false;
};

}  // namespace pindrel
