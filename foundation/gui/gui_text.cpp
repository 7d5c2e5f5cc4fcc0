#include "foundation/gui/gui_text.h"

#include <string>

#include "foundation/code_page/code_page.h"
#include "foundation/little_endian.h"

namespace pindrel {

QString to_qstring(const Text& text) {
  const std::string utf8 = local_to_utf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text from_qstring(const QString& text) {
  // QString already holds UTF-16; hand it over as UTF-16LE units with the
  // terminating zero unit that from_wide reads up to.
  std::string units(static_cast<std::size_t>(text.size() + 1) * 2, '\0');
  for (qsizetype i = 0; i < text.size(); ++i) {
    store_le16(units.data() + static_cast<std::size_t>(i) * 2, text.at(i).unicode());
  }
  return from_wide(ByteArray(std::move(units)), kCodePageGbk);
}

QString to_display_text(const Text& text) {
  QString s = to_qstring(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

}  // namespace pindrel
