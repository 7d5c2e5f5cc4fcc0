// The common file dialog of a form, as the settings it opens with
// (open_file_dialog in desktop_services.h shows it).
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include "foundation/text.h"

namespace pindrel {

// The common file dialog of a form: never visible itself, it belongs to a
// control and holds the settings that open_file_dialog shows it with.
// `filter` is pairs of display name and pattern separated by "|", e.g.
// "PNG图片文件（*.png）|*.png|BMP图片文件（*.bmp）|*.bmp".
class FileDialog : public QObject {
  Q_OBJECT

 public:
  enum class Mode { kOpen, kSave };

  explicit FileDialog(QObject* owner = nullptr) : QObject(owner) {}

  Mode mode = Mode::kOpen;
  Text title;                // empty: the toolkit's default title
  Text filter;
  int filter_index = 1;      // 1-based pair selected when the dialog opens
  Text default_extension;    // ".jpg": added to a name typed without one
  Text initial_folder;
  Text file_name;            // in: the initial name; out: the confirmed full path, in the
                             // program's code page: for its texts, not for the file system
  // Out: the confirmed full path exactly as the user chose it, which a name
  // in code page 936 cannot always hold (Hangul, emoji, kana: "?" there);
  // the file system gets this one. In: while file_name is still this path's
  // code page 936 text, the dialog opens on this path rather than on that.
  QString path;
  bool overwrite_prompt = false;
  bool create_prompt = false;
  bool path_must_exist = false;
  bool hide_read_only = false;
  // Where the form places the dialog's icon; it is never drawn.
  QRect form_place;
};

}  // namespace pindrel
