#pragma once
// The log window: one read-only memo holding the lines of the last run.

#include <QWidget>
#include <memory>

class QPlainTextEdit;

namespace Ui {
class Form2;
}

namespace quindova::ui {

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  // The memo whose lines are the log.
  QPlainTextEdit& Memo1() const;

 private:
  std::unique_ptr<Ui::Form2> ui_;
};

}  // namespace quindova::ui
