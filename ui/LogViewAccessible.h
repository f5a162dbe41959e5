#pragma once
// The log memo as assistive technology sees it: a read-only, multi-line text whose lines are
// read from the log as they are asked for.

#include <QAccessible>

class QObject;
class QString;

namespace quindova::ui {

// The factory that gives a LogView its accessible interface; for QAccessible::installFactory.
QAccessibleInterface* LogViewAccessibleFactory(const QString& className, QObject* object);

}  // namespace quindova::ui
