#include "foundation/gui/toolkit_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstring>

namespace pindrel {

namespace {

struct Missing {
  const char* context;
  const char* source;
  const char8_t* chinese;
};

// What Qt 6's file icon provider names in the dialog's type column.
constexpr Missing kMissing[] = {
    {"QAbstractFileIconProvider", "Drive", u8"驱动器"},
    {"QAbstractFileIconProvider", "Folder", u8"文件夹"},
    {"QAbstractFileIconProvider", "File Folder", u8"文件夹"},
    {"QAbstractFileIconProvider", "Alias", u8"别名"},
    {"QAbstractFileIconProvider", "Shortcut", u8"快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", u8"未知"},
};

}  // namespace

QString MissingToolkitTexts::translate(const char* context, const char* source_text, const char* /*disambiguation*/,
                                       int /*n*/) const {
  if (context == nullptr || source_text == nullptr) return {};
  for (const Missing& m : kMissing)
    if (std::strcmp(context, m.context) == 0 && std::strcmp(source_text, m.source) == 0)
      return QString::fromUtf8(reinterpret_cast<const char*>(m.chinese));
  return {};  // not ours: the next translator or the source text
}

ToolkitTexts::ToolkitTexts() {
  // Installed last, asked first: Qt's own translations win wherever they
  // have a text.
  QCoreApplication::installTranslator(&missing_);
  qt_loaded_ = qt_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (qt_loaded_) QCoreApplication::installTranslator(&qt_);
}

ToolkitTexts::~ToolkitTexts() {
  QCoreApplication::removeTranslator(&qt_);
  QCoreApplication::removeTranslator(&missing_);
}

}  // namespace pindrel
