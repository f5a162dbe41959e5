#pragma once
// The shared temporary folder with the window tests' QString conveniences: paths as the
// windows show them, and names as a QStringList.

#include <QString>
#include <QStringList>
#include <string>

#include "testsupport/TempTree.h"

namespace quindova::ui::testing {

class TemporaryFolder : public testsupport::TempTree {
 public:
  // The folder's path, without a final "/", as a user types it before a mask.
  QString Path() const { return QString::fromStdString(path()).chopped(1); }
  QString PathOf(const QString& relative) const {
    return QString::fromStdString(*this / relative.toStdString());
  }

  // The names in the folder `relative` (the folder itself when empty), sorted.
  QStringList Names(const QString& relative = {}) const {
    QStringList found;
    for (const std::string& name : names(relative.toStdString())) {
      found << QString::fromStdString(name);
    }
    return found;
  }
};

}  // namespace quindova::ui::testing
