// The toolkit's own texts in Chinese, beside the program's: the buttons of
// the standard message boxes, the file dialog's labels and columns. Qt's
// translations (qtbase_zh_CN from qt6-translations-l10n) carry most of them;
// the few they lack (the file dialog's "Folder" and "Drive" come from the
// file icon provider, which qtbase_zh_CN does not translate) are given here.
// Installed for the life of the object; where Qt's translations are not
// installed, those texts stay English.
//
//   ToolkitTexts texts;   // after the QApplication
//   QCoreApplication::translate("QAbstractFileIconProvider", "Folder") == "文件夹"
#pragma once

#include <QTranslator>

namespace pindrel {

// The texts Qt's Chinese translations lack.
class MissingToolkitTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source_text, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};

class ToolkitTexts {
 public:
  ToolkitTexts();
  ~ToolkitTexts();
  ToolkitTexts(const ToolkitTexts&) = delete;
  ToolkitTexts& operator=(const ToolkitTexts&) = delete;

  // Whether Qt's own Chinese translations were found and installed.
  bool qt_translations_loaded() const { return qt_loaded_; }

 private:
  MissingToolkitTexts missing_;
  QTranslator qt_;
  bool qt_loaded_ = false;
};

}  // namespace pindrel
