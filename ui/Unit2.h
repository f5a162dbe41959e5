#pragma once
// The log window: one read-only memo holding the lines of the last run.

#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class Form2;
}

namespace quindova::ui {

class LogView;

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  // The memo whose lines are the log.
  LogView& Memo1() const;

  // Hiding and showing again keeps the window where it was, minimised or not, rather than
  // letting the window system place it afresh.
  void setVisible(bool visible) override;

 private:
  struct Place {
    QPoint position;
    Qt::WindowStates state;
  };

  std::unique_ptr<Ui::Form2> ui_;
  std::optional<Place> keptPlace_;
};

}  // namespace quindova::ui
