/*
 * Maps the skin engine's imported procedures onto the Qt application's look. RegisterModules
 * exposes Begin, SetSysColors, SetButtonFrame and End to the emulated process. Begin opens a
 * pending look seeded with the palette saved before the first skin, and SetSysColors and
 * SetButtonFrame fill that look in. End then either drops it or sets the application palette and a
 * button style sheet built from it. SetSysColors called outside a Begin/End pair writes straight
 * to the application palette, and every procedure adds one to the call count.
 */
#include "app/skin_host.h"

#include <QApplication>
#include <array>
#include <vector>

#include "foundation/little_endian.h"

extern "C" {
#include "resources/skin_engine/skin_format.h"
}

namespace pindrel {

namespace {

// Which groups a colour goes to: text colours stay out of the disabled
// group, which COLOR_GRAYTEXT alone fills, so the order of the entries does
// not matter.
enum class Groups { kAll, kEnabled, kDisabled };

// One entry of kRoles. A single COLOR_* index may appear in several entries, one for each palette
// role it sets.
struct RoleOfColor {
  uint32_t index;
  QPalette::ColorRole role;
  Groups groups;
};

// On Windows dialogs and forms are drawn in COLOR_BTNFACE, so the face is the
// window background as well as the button's.
constexpr std::array<RoleOfColor, 20> kRoles{{
    {SHE_COLOR_WINDOW, QPalette::Base, Groups::kAll},
    {SHE_COLOR_WINDOWTEXT, QPalette::WindowText, Groups::kEnabled},
    {SHE_COLOR_WINDOWTEXT, QPalette::Text, Groups::kEnabled},
    {SHE_COLOR_HIGHLIGHT, QPalette::Highlight, Groups::kAll},
    {SHE_COLOR_HIGHLIGHTTEXT, QPalette::HighlightedText, Groups::kAll},
    {SHE_COLOR_BTNFACE, QPalette::Button, Groups::kAll},
    {SHE_COLOR_BTNFACE, QPalette::Window, Groups::kAll},
    {SHE_COLOR_BTNSHADOW, QPalette::Mid, Groups::kAll},
    {SHE_COLOR_BTNSHADOW, QPalette::Dark, Groups::kAll},
    {SHE_COLOR_GRAYTEXT, QPalette::WindowText, Groups::kDisabled},
    {SHE_COLOR_GRAYTEXT, QPalette::Text, Groups::kDisabled},
    {SHE_COLOR_GRAYTEXT, QPalette::ButtonText, Groups::kDisabled},
    {SHE_COLOR_GRAYTEXT, QPalette::PlaceholderText, Groups::kAll},
    {SHE_COLOR_BTNTEXT, QPalette::ButtonText, Groups::kEnabled},
    {SHE_COLOR_BTNHIGHLIGHT, QPalette::Light, Groups::kAll},
    {SHE_COLOR_3DDKSHADOW, QPalette::Shadow, Groups::kAll},
    {SHE_COLOR_3DLIGHT, QPalette::Midlight, Groups::kAll},
    {SHE_COLOR_INFOTEXT, QPalette::ToolTipText, Groups::kAll},
    {SHE_COLOR_INFOBK, QPalette::ToolTipBase, Groups::kAll},
    {SHE_COLOR_HOTLIGHT, QPalette::Link, Groups::kAll},
}};

// kAll writes all three groups, kEnabled writes Active and Inactive only, and kDisabled writes
// Disabled only. So WINDOWTEXT colours enabled text, and GRAYTEXT colours the same role in the
// disabled group.
void PutColour(QPalette& palette, const RoleOfColor& r, const QColor& colour) {
  if (r.groups != Groups::kDisabled) {
    palette.setColor(QPalette::Active, r.role, colour);
    palette.setColor(QPalette::Inactive, r.role, colour);
  }
  if (r.groups != Groups::kEnabled) palette.setColor(QPalette::Disabled, r.role, colour);
}

QString Css(const QColor& c) { return c.name(QColor::HexRgb); }

// Reads count little-endian 32-bit words with a single copy. The byte size is computed in size_t,
// and callers cap count at kMaxSysColors, so the buffer holds at most 256 bytes. When the copy
// fails, out is left untouched.
bool ReadWords(EmulatedProcess& process, uint32_t address, uint32_t count, std::vector<uint32_t>& out) {
  std::vector<uint8_t> bytes(4 * std::size_t{count});
  if (!process.CopyFromProcess(address, bytes)) return false;
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = load_le32(bytes.data() + 4 * std::size_t{i});
  return true;
}

}  // namespace

// Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is ignored.
QColor FromColorRef(uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

// Walks every entry instead of stopping at the first match, because one index can set several
// roles: SHE_COLOR_GRAYTEXT sets four. Every matching entry is written, and false comes back only
// when no entry matched.
bool SetPaletteSysColor(QPalette& palette, uint32_t index, const QColor& colour) {
  bool known = false;
  for (const RoleOfColor& r : kRoles) {
    if (r.index != index) continue;
    PutColour(palette, r, colour);
    known = true;
  }
  return known;
}

// Every colour is taken from the Active group except the disabled caption, which comes from
// Disabled ButtonText, where GRAYTEXT lands. Width and radius become pixel lengths.
QString ButtonStyleSheet(const QPalette& palette, const ButtonFrame& frame) {
  const QString face = Css(palette.color(QPalette::Active, QPalette::Button));
  const QString text = Css(palette.color(QPalette::Active, QPalette::ButtonText));
  const QString light = Css(palette.color(QPalette::Active, QPalette::Light));
  const QString midlight = Css(palette.color(QPalette::Active, QPalette::Midlight));
  const QString gray = Css(palette.color(QPalette::Disabled, QPalette::ButtonText));
  const QString focus = Css(palette.color(QPalette::Active, QPalette::Highlight));
  const QString line = Css(frame.colour);
  const QString width = QString::number(frame.width) + QStringLiteral("px");
  const QString radius = QString::number(frame.radius) + QStringLiteral("px");

  const QString pressed_face = Css(palette.color(QPalette::Active, QPalette::Highlight));
  const QString pressed_text = Css(palette.color(QPalette::Active, QPalette::HighlightedText));

  QString normal;
  // A pressed button takes the selection colours, a pair every skin keeps
  // readable; the caption on the face's darker shadow would not be.
  QString pressed = QStringLiteral("background-color: %1; color: %2;").arg(pressed_face, pressed_text);
  // Only the outset frame changes its border style when pressed. Every other style keeps its
  // border and changes only the colours.
  switch (frame.style) {
    case SHE_FRAME_OUTSET:
      normal = QStringLiteral("background-color: %1; border: %2 outset %3; border-radius: %4;")
                   .arg(face, width, line, radius);
      pressed += QStringLiteral(" border-style: inset;");
      break;
    case SHE_FRAME_RIDGE:
      normal = QStringLiteral("background-color: %1; border: %2 ridge %3; border-radius: %4;")
                   .arg(face, width, line, radius);
      break;
    // The gradient runs from top to bottom, from the Light colour at the top to the face at the
    // bottom.
    case SHE_FRAME_GRADIENT:
      normal = QStringLiteral(
                   "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2); "
                   "border: %3 solid %4; border-radius: %5;")
                   .arg(light, face, width, line, radius);
      break;
    case SHE_FRAME_UNDERLINE:
      // A one-pixel box with the heavy line under it: on a face of the
      // window's own colour a line alone would read as underlined text, not
      // as a button.
      normal = QStringLiteral("background-color: %1; border: 1px solid %2; border-bottom: %3 solid %2;")
                   .arg(face, line, width);
      break;
    // Also catches any style number that no case above names.
    default:  // SHE_FRAME_FLAT
      normal = QStringLiteral("background-color: %1; border: %2 solid %3; border-radius: %4;")
                   .arg(face, width, line, radius);
      break;
  }
  // Hover replaces only the background, so the border from the normal rule stays. Focus recolours
  // that border with the highlight colour.
  return QStringLiteral(
             "QPushButton { color: %1; %2 padding: 2px 6px; }\n"
             "QPushButton:hover { background-color: %3; }\n"
             "QPushButton:pressed { %4 }\n"
             "QPushButton:focus { border-color: %5; }\n"
             "QPushButton:disabled { color: %6; }\n")
      .arg(text, normal, midlight, pressed, focus, gray);
}

bool SkinHost::RegisterModules(EmulatedProcess& process) {
  HostModule user32{"USER32.dll",
                    {{"SetSysColors", 0, 3, CallingConvention::kStdcall,
                      [this](HostCall& call) { return SetSysColors(call); }}}};
  HostModule own{"PINDRELSKIN.DLL",
                 {{"PindrelSkin_Begin", 0, 4, CallingConvention::kStdcall,
                   [this](HostCall& call) { return Begin(call); }},
                  {"PindrelSkin_SetButtonFrame", 0, 4, CallingConvention::kStdcall,
                   [this](HostCall& call) { return SetButtonFrame(call); }},
                  {"PindrelSkin_End", 0, 1, CallingConvention::kStdcall,
                   [this](HostCall& call) { return End(call); }}}};
  // The && short-circuits: when USER32.dll cannot be registered, PINDRELSKIN.DLL is never tried.
  return process.RegisterHostModule(std::move(user32)) != 0 && process.RegisterHostModule(std::move(own)) != 0;
}

// Any unfinished pending look is dropped first, even when this call then fails on an unreadable
// name. Arguments 0 to 2 become the skin's address, length and checksum.
uint32_t SkinHost::Begin(HostCall& call) {
  ++calls_;
  pending_.reset();
  const std::optional<std::string> name = call.Process().ReadString(call.Argument(3), SHE_MAX_NAME);
  if (!name) return 0;
  // The palette is captured once, on the first Begin with a readable name. Each later skin
  // therefore starts from it and not from the previous skin's palette, which is why applying skin
  // a and then skin b gives exactly skin b.
  if (!unskinned_) unskinned_ = QApplication::palette();
  pending_ = Pending{AppliedSkin{call.Argument(0), call.Argument(1), call.Argument(2), *name}, *unskinned_,
                     ButtonFrame{}};
  return 1;
}

// BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues).
// Inside a skin the colours join the pending look; on their own they change
// the application's palette at once, as the Win32 call changes the system's.
uint32_t SkinHost::SetSysColors(HostCall& call) {
  ++calls_;
  // Read as signed so that a huge cElements is refused. For example, 0xFFFFFFFF becomes -1 and
  // returns 0, and anything above 64 is refused as well.
  const auto count = static_cast<int32_t>(call.Argument(0));
  if (count < 0 || static_cast<uint32_t>(count) > kMaxSysColors) return 0;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> values;
  // If either array cannot be read, nothing changes and the call returns 0. Unknown indices are
  // skipped without failing the call.
  if (!ReadWords(call.Process(), call.Argument(1), static_cast<uint32_t>(count), indices) ||
      !ReadWords(call.Process(), call.Argument(2), static_cast<uint32_t>(count), values))
    return 0;
  // Outside a skin the call starts from the current application palette, so separate calls add up.
  QPalette palette = pending_ ? pending_->palette : QApplication::palette();
  for (std::size_t i = 0; i < indices.size(); ++i) SetPaletteSysColor(palette, indices[i], FromColorRef(values[i]));
  if (pending_) {
    pending_->palette = palette;
  } else {
    QApplication::setPalette(palette);
  }
  return 1;
}

uint32_t SkinHost::SetButtonFrame(HostCall& call) {
  ++calls_;
  const uint32_t style = call.Argument(0);
  const uint32_t radius = call.Argument(1);
  const uint32_t width = call.Argument(2);
  // The frame is valid only inside Begin/End. Any one value out of range rejects the whole frame
  // and keeps the previous one, which is the default ButtonFrame set by Begin. The colour must fit
  // in 24 bits, so a COLORREF with a nonzero top byte is refused.
  if (!pending_ || style >= SHE_FRAME_STYLE_COUNT || radius > SHE_MAX_CORNER_RADIUS ||
      width < SHE_MIN_FRAME_WIDTH || width > SHE_MAX_FRAME_WIDTH || call.Argument(3) > 0xFFFFFF)
    return 0;
  pending_->frame = ButtonFrame{style, radius, width, FromColorRef(call.Argument(3))};
  return 1;
}

uint32_t SkinHost::End(HostCall& call) {
  ++calls_;
  if (!pending_) return 0;
  // The pending look is taken out before the apply flag is checked. End(0) therefore also closes
  // the skin, and a later SetButtonFrame returns 0.
  Pending done = std::move(*pending_);
  pending_.reset();
  if (call.Argument(0) == 0) return 1;  // dropped
  // The palette is set first, then a style sheet built from that same palette. applied_ changes
  // only on an End that applies.
  QApplication::setPalette(done.palette);
  qApp->setStyleSheet(ButtonStyleSheet(done.palette, done.frame));
  applied_ = std::move(done.skin);
  return 1;
}

}  // namespace pindrel
