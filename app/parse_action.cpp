// The handler of the parse button (declared with MainWindow): clears the
// information box, parses the address in the address box, and either shows
// the failure message or appends the report; then, with the cover check box
// ticked, opens CoverWindow in dialog mode and returns only after it has
// closed.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/cover_window.h"
#include "app/download_actions.h"
#include "app/main_window.h"
#include "app/parse_result.h"
#include "app/video_page_parse.h"
#include "foundation/gui/edit_boxes.h"
#include "foundation/gui/check_box.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/message_loop.h"
#include "foundation/gui/web_view_loader.h"

namespace pindrel {

void ParseVideoPage(MainWindow& window) {
  // Cleared before anything else: after every press the box holds only what
  // this press appends.
  set_edit_text(*window.编辑框_信息, Text());
  // The address as typed: not trimmed, not lower-cased, not validated.
  ParseVideoAddress(edit_text(*window.编辑框_地址));
  // The downloads name their files after this parse, whatever replaces
  // ParseResult later.
  KeepParseForDownloads(window);
  if (ParseResult.title.empty()) {
    message_box(ParseFailureMessage(), kButtonsOk);
    return;
  }
  for (const Text& line : VideoReportLines(ParseResult)) append_text(*window.编辑框_信息, line);
  // A listen window may follow: its browser engine starts now, not then.
  warm_up_web_engine_soon();
  if (check_state(*window.选择框1) == 1) {
    CoverWindow cover;
    load_window(cover);
  }
}

}  // namespace pindrel
