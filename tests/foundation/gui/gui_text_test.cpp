// Texts crossing between code page 936 and Qt's QString, both ways.
#include <gtest/gtest.h>

#include <QString>

#include "foundation/gui/gui_text.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

TEST(GuiText, CrossesBetweenCodePage936AndQString) {
  struct Row {
    std::u8string_view utf8;
  } rows[] = {{u8""}, {u8"解析"}, {u8"信息：【korlan】"}, {u8"ASCII only"}, {u8"—Tessaly专版"}};
  for (const Row& r : rows) {
    const Text t = L(r.utf8);
    const QString q = to_qstring(t);
    EXPECT_EQ(q, QString::fromUtf8(reinterpret_cast<const char*>(r.utf8.data()), static_cast<qsizetype>(r.utf8.size())));
    EXPECT_EQ(from_qstring(q), t);
  }
  // A character code page 936 cannot show becomes "?"; U+0000 ends the Text.
  EXPECT_EQ(from_qstring(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), Text::from_bytes("a?b"));
  EXPECT_EQ(from_qstring(QString(QStringLiteral("ab")) + QChar(u'\0') + QStringLiteral("cd")), Text::from_bytes("ab"));
}

}  // namespace
}  // namespace pindrel
