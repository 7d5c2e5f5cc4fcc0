#include "browser/movie_request.h"

#include "browser/movie_fetch.h"

namespace pindrel {

MovieRequest::MovieRequest(QWebEngineUrlRequestJob* job, MovieFetch* fetch, QObject* parent)
    : QObject(parent), job_(job), fetch_(fetch) {
  fetch_->setParent(this);
  connect(job, &QObject::destroyed, this, &QObject::deleteLater);
  connect(fetch_, &MovieFetch::head_arrived, this, &MovieRequest::on_head);
  connect(fetch_, &MovieFetch::ended, this, &MovieRequest::on_ended);
  // A fetch handed over may have its answer already.
  if (fetch_->answered()) {
    on_head();
  } else if (!fetch_->running()) {
    on_ended();
  }
}

void MovieRequest::on_head() {
  if (job_ == nullptr || replied_) return;
  replied_ = true;
  const int status = fetch_->status();
  StreamPipe* body = status >= 200 && status <= 299 ? fetch_->hand_body_to(job_) : nullptr;
  if (body == nullptr) {
    job_->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  QByteArray type = fetch_->content_type();
  if (type.isEmpty()) type = "application/octet-stream";
  job_->reply(type, body);
}

void MovieRequest::on_ended() {
  if (fetch_->answered()) {
    on_head();
    return;
  }
  if (job_ == nullptr || replied_) return;
  replied_ = true;
  job_->fail(QWebEngineUrlRequestJob::RequestFailed);
}

}  // namespace pindrel
