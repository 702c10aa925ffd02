/*
 * Each OnQueued posts a queued call to RunQueued on the context object's thread.
 */
#include "uQtUiDispatcher.h"

#include <QMetaObject>

namespace kv {

TQtUiDispatcher::TQtUiDispatcher() : FContext(std::make_unique<QObject>()) {}

TQtUiDispatcher::~TQtUiDispatcher() = default;

void TQtUiDispatcher::OnQueued() {
  QMetaObject::invokeMethod(FContext.get(), [this] { RunQueued(); }, Qt::QueuedConnection);
}

}  // namespace kv
