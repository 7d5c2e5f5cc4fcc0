// The toolkit's texts in Chinese: Qt's own translations (installed by the
// set-up script) and the few they lack, as the file dialog shows them.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "foundation/gui/toolkit_texts.h"

namespace pindrel {
namespace {

QString tr(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

TEST(ToolkitTexts, DialogsSpeakChineseWhileInstalled) {
  const QString folder_before = tr("QAbstractFileIconProvider", "Folder");
  EXPECT_EQ(folder_before, QStringLiteral("Folder"));
  QTemporaryDir dir;
  {
    ToolkitTexts texts;
    ASSERT_TRUE(texts.qt_translations_loaded()) << "qt6-translations-l10n (scripts/setup.sh installs it)";
    struct Row {
      const char* context;
      const char* text;
      const char* chinese;
    } rows[] = {
        {"QPlatformTheme", "Cancel", "取消"},                 // Qt's own
        {"QFileDialog", "Look in:", "查找范围："},            // Qt's own
        {"QAbstractFileIconProvider", "Folder", "文件夹"},    // ours
        {"QAbstractFileIconProvider", "Drive", "驱动器"},     // ours
    };
    for (const Row& r : rows) EXPECT_EQ(tr(r.context, r.text), QString::fromUtf8(r.chinese)) << r.text;
    // As the file dialog's type column names a folder.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
    EXPECT_EQ(tr("QAbstractFileIconProvider", "Something else"), QStringLiteral("Something else"));
  }
  EXPECT_EQ(tr("QAbstractFileIconProvider", "Folder"), QStringLiteral("Folder"));  // removed again
}

}  // namespace
}  // namespace pindrel
