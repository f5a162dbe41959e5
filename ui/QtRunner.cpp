#include "ui/QtRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <utility>

namespace quindova::ui {

QtRunner::~QtRunner() { Join(); }

void QtRunner::Start(std::function<void()> work, std::function<void()> finished) {
  bool ended = false;
  QEventLoop untilEnded;
  form::ThreadRunner::Start(std::move(work), [&ended, &untilEnded, finished = std::move(finished)] {
    finished();
    ended = true;
    untilEnded.quit();
  });
  untilEnded.exec();
  if (ended) return;
  // The loop also ends when the whole program is told to quit: the run then stops after its
  // entry in hand rather than going on unseen, and what it posted is handled here, its end
  // last.
  if (stopOnQuit_) stopOnQuit_();
  Join();
  QCoreApplication::sendPostedEvents(&context_, QEvent::MetaCall);
}

void QtRunner::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace quindova::ui
