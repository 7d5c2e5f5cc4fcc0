/*
 * Joins a web engine job to the MovieFetch that answers it: the fetch's head or end settles the
 * job once, and the job's destruction takes this object and its child fetch along.
 */
#include "browser/movie_request.h"

#include "browser/movie_fetch.h"

namespace pindrel {

MovieRequest::MovieRequest(QWebEngineUrlRequestJob* job, MovieFetch* fetch, QObject* parent)
    : QObject(parent), job_(job), fetch_(fetch) {
  fetch_->setParent(this);
  connect(job, &QObject::destroyed, this, &QObject::deleteLater);
  connect(fetch_, &MovieFetch::HeadArrived, this, &MovieRequest::OnHead);
  connect(fetch_, &MovieFetch::Ended, this, &MovieRequest::OnEnded);
  // A fetch handed over may have its answer already.
  if (fetch_->Answered()) {
    OnHead();
  } else if (!fetch_->Running()) {
    OnEnded();
  }
}

void MovieRequest::OnHead() {
  if (job_ == nullptr || replied_) return;
  replied_ = true;
  const int status = fetch_->Status();
  // Only a 2xx answer hands over its body; a 404, for one, fails the job.
  StreamPipe* body = status >= 200 && status <= 299 ? fetch_->HandBodyTo(job_) : nullptr;
  if (body == nullptr) {
    job_->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  QByteArray type = fetch_->ContentType();
  if (type.isEmpty()) type = "application/octet-stream";
  job_->reply(type, body);
}

void MovieRequest::OnEnded() {
  if (fetch_->Answered()) {
    OnHead();
    return;
  }
  if (job_ == nullptr || replied_) return;
  replied_ = true;
  job_->fail(QWebEngineUrlRequestJob::RequestFailed);
}

}  // namespace pindrel
