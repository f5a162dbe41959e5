#pragma once
// A fresh temporary folder per test, with small helpers to fill it and read it back.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

namespace quindova::ui::testing {

class TemporaryFolder {
 public:
  TemporaryFolder() { EXPECT_TRUE(folder_.isValid()); }

  // The folder's path, without a final "/".
  QString Path() const { return folder_.path(); }
  QString PathOf(const QString& relative) const { return folder_.filePath(relative); }

  void CreateFile(const QString& relative, const std::string& contents = "") const {
    QFile file(PathOf(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    ASSERT_EQ(file.write(contents.data(), static_cast<qint64>(contents.size())),
              static_cast<qint64>(contents.size()));
  }

  void CreateDir(const QString& relative) const {
    ASSERT_TRUE(QDir(Path()).mkpath(relative)) << relative.toStdString();
  }

  bool Exists(const QString& relative) const { return QFile::exists(PathOf(relative)); }

  std::string Contents(const QString& relative) const {
    QFile file(PathOf(relative));
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll().toStdString();
  }

  // The names in the folder `relative`, sorted, without "." and "..".
  QStringList Names(const QString& relative = ".") const {
    return QDir(PathOf(relative))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
  }

 private:
  QTemporaryDir folder_;
};

}  // namespace quindova::ui::testing
