// The log memo draws its own lines; assistive technology reads them through the interface the
// memo gives it: a read-only, multi-line text with the shown log's characters, lines, words,
// selection and caret, the place of a character on screen, and notices of what changed.

#include <QAccessible>
#include <QScrollBar>
#include <vector>

#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

class LogAccessibility : public ::testing::Test, private ApplicationFirst {
 protected:
  LogAccessibility() {
    window.show();
    log.setPlainText(
        QStringLiteral("/t/alpha.txt  renamed to x_alpha.txt\n"
                       "/t/\u00e9t\u00e9 \U0001F600.txt  renamed to x_\u00e9t\u00e9\n"
                       "/t/sub"));
  }

  QAccessibleTextInterface& Text() {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&log);
    EXPECT_NE(face, nullptr);
    EXPECT_NE(face->textInterface(), nullptr);
    return *face->textInterface();
  }

  TForm2 window;
  LogView& log = window.Memo1();
};

TEST_F(LogAccessibility, TheLogIsAReadOnlyMultiLineTextWithItsCharactersAndLines) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&log);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->role(), QAccessible::EditableText);
  EXPECT_TRUE(face->state().readOnly);
  EXPECT_TRUE(face->state().multiLine);
  EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());

  QAccessibleTextInterface& text = Text();
  const QString whole = log.toPlainText();
  EXPECT_EQ(text.characterCount(), whole.size());  // the emoji counts two units
  EXPECT_EQ(text.text(0, text.characterCount()), whole);
  EXPECT_EQ(text.text(3, 12), "alpha.txt");
  EXPECT_EQ(text.text(30, 45), whole.mid(30, 15));  // across a line end

  struct Case {
    int offset;
    QAccessible::TextBoundaryType boundary;
    QString expected;
  };
  const int second = static_cast<int>(whole.indexOf('\n')) + 1;
  const int third = static_cast<int>(whole.lastIndexOf('\n')) + 1;
  // A line is read with the '\n' that ends it, up to where the next begins.
  const QString secondLine = whole.mid(second, third - second);
  const std::vector<Case> cases = {
      {0, QAccessible::LineBoundary, "/t/alpha.txt  renamed to x_alpha.txt\n"},
      {second + 4, QAccessible::LineBoundary, secondLine},
      {third - 1, QAccessible::LineBoundary, secondLine},  // its '\n'
      {third + 2, QAccessible::LineBoundary, "/t/sub"},
      {14, QAccessible::WordBoundary, "renamed"},
      {third + 4, QAccessible::WordBoundary, "sub"},
      {1, QAccessible::CharBoundary, "t"},
      {5, QAccessible::NoBoundary, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    int start = -1, end = -1;
    EXPECT_EQ(text.textAtOffset(c.offset, c.boundary, &start, &end), c.expected);
    EXPECT_EQ(text.text(start, end), c.expected);
  }
  int start = -1, end = -1;
  EXPECT_EQ(text.textAfterOffset(0, QAccessible::LineBoundary, &start, &end), secondLine);
  EXPECT_EQ(text.textBeforeOffset(third, QAccessible::LineBoundary, &start, &end), secondLine);
  EXPECT_EQ(text.textBeforeOffset(3, QAccessible::LineBoundary, &start, &end), "");
  EXPECT_EQ(text.textAfterOffset(third, QAccessible::LineBoundary, &start, &end), "");

  // A reader reading everything line by line, each from the end of the one before, reads each
  // line once and the whole log.
  for (QAccessible::TextBoundaryType unit :
       {QAccessible::LineBoundary, QAccessible::WordBoundary, QAccessible::CharBoundary}) {
    SCOPED_TRACE(unit);
    QString read;
    for (int at = 0, steps = 0; at < text.characterCount() && steps <= whole.size(); ++steps) {
      read += text.textAtOffset(at, unit, &start, &end);
      ASSERT_EQ(start, at);
      ASSERT_GT(end, at) << "stuck at " << at;
      at = end;
    }
    EXPECT_EQ(read, whole);
  }
}

TEST_F(LogAccessibility, SelectionCaretAndPlacesOnScreenFollowTheView) {
  QAccessibleTextInterface& text = Text();
  EXPECT_EQ(text.selectionCount(), 0);
  log.selectAll();
  int start = -1, end = -1;
  ASSERT_EQ(text.selectionCount(), 1);
  text.selection(0, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, text.characterCount());
  EXPECT_EQ(text.cursorPosition(), text.characterCount());

  // A reader that selects selects in the view, for Copy.
  text.setSelection(0, 3, 8);
  EXPECT_EQ(log.SelectedText(), "alpha");
  text.setCursorPosition(10);
  EXPECT_EQ(text.selectionCount(), 0);
  EXPECT_EQ(text.cursorPosition(), 10);

  // A character's box on screen, and back from it to the character.
  const QRect box = text.characterRect(3);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_TRUE(log.viewport()->rect().contains(log.viewport()->mapFromGlobal(box.center())));
  EXPECT_EQ(text.offsetAtPoint(box.topLeft() + QPoint(1, 1)), 3);
  EXPECT_GT(text.characterRect(4).left(), box.left());
}

// A long log is read where the reader asks, without its text being joined, and a reader can
// bring any part of it on screen. (Notices of changes reach a reader only through an active
// accessibility bridge, which the offscreen platform has not.)
TEST_F(LogAccessibility, ALongLogIsReadOnDemandAndScrolledToWhereTheReaderAsks) {
  QString many;
  for (int i = 0; i < 20000; ++i) many += QStringLiteral("/t/entry%1.txt\n").arg(i);
  many.chop(1);
  log.setPlainText(many);
  QAccessibleTextInterface& text = Text();
  EXPECT_EQ(text.characterCount(), many.size());
  const int late = static_cast<int>(many.indexOf("/t/entry19999.txt"));
  int start = -1, end = -1;
  EXPECT_EQ(text.textAtOffset(late + 5, QAccessible::LineBoundary, &start, &end),
            "/t/entry19999.txt");
  EXPECT_EQ(text.textBeforeOffset(late + 5, QAccessible::LineBoundary, &start, &end),
            "/t/entry19998.txt\n");
  EXPECT_TRUE(text.characterRect(late).isEmpty());  // not on screen
  text.scrollToSubstring(late, late + 3);
  EXPECT_FALSE(text.characterRect(late).isEmpty());
  EXPECT_EQ(text.offsetAtPoint(text.characterRect(late).center()), late);
}

// The fields, the selector and the spinners show no caption of their own: assistive
// technology gets one for each, and no two are confused.
TEST(WindowAccessibility, EveryFieldSelectorAndSpinnerHasAName) {
  Application();
  FreshWindow fresh;
  for (form::Control control : form::AllControls()) {
    const form::Kind kind = form::KindOf(control);
    if (kind != form::Kind::kEdit && kind != form::Kind::kComboBox && kind != form::Kind::kUpDown) {
      continue;
    }
    QAccessibleInterface* face =
        QAccessible::queryAccessibleInterface(&fresh.window.Widget(control));
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << form::NameOf(control);
  }
  EXPECT_NE(fresh.window.Widget(form::Control::Edit5).accessibleName(),
            fresh.window.Widget(form::Control::Edit7).accessibleName());
}

// The attribute boxes repeat their captions in the Accepted and the Desired group; a screen
// reader hears which group each belongs to, and no two check boxes by the same name.
TEST(WindowAccessibility, EveryCheckBoxHasANameOfItsOwn) {
  Application();
  FreshWindow fresh;
  QStringList names;
  for (form::Control control : form::AllControls()) {
    if (form::KindOf(control) != form::Kind::kCheckBox || !form::InitialState(control).visible) {
      continue;
    }
    QAccessibleInterface* face =
        QAccessible::queryAccessibleInterface(&fresh.window.Widget(control));
    ASSERT_NE(face, nullptr);
    const QString name = face->text(QAccessible::Name);
    EXPECT_FALSE(names.contains(name)) << name.toStdString();
    names << name;
  }
  const auto nameOf = [&](form::Control control) {
    return QAccessible::queryAccessibleInterface(&fresh.window.Widget(control))
        ->text(QAccessible::Name);
  };
  EXPECT_EQ(nameOf(form::Control::CheckBox1), "Accepted: hidden");
  EXPECT_EQ(nameOf(form::Control::CheckBox7), "Desired: read only");
  EXPECT_EQ(nameOf(form::Control::CheckBox10), "Modify attributes");
}

}  // namespace
}  // namespace quindova::ui::testing
