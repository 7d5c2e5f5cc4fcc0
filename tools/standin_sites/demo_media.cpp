#include "tools/standin_sites/demo_media.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cstdint>

namespace pindrel::standin {

std::string cover_picture(const std::string& id, const char* format) {
  std::uint32_t h = 2166136261u;  // FNV-1a of the id picks the colours
  for (unsigned char c : id) h = (h ^ c) * 16777619u;
  const QColor a = QColor::fromHsv(static_cast<int>(h % 360), 150, 235);
  const QColor b = QColor::fromHsv(static_cast<int>((h / 360) % 360), 200, 120);

  QImage image(320, 200, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(110, 80), 260);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    QPolygonF play;
    play << QPointF(135, 65) << QPointF(195, 100) << QPointF(135, 135);
    p.drawPolygon(play);
    p.setBrush(QColor(255, 255, 255, 90));
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(30 + 65 * i, 175), 12, 12);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, 85)) return {};
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

// Writes bits most significant first, as MPEG audio lays them out.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) out_ += '\0';
      if ((value >> i) & 1u) out_.back() = static_cast<char>(out_.back() | (0x80 >> used_));
      used_ = (used_ + 1) % 8;
    }
  }

 private:
  std::string& out_;
  int used_ = 0;
};

}  // namespace

std::string tone_mp3() {
  // Every frame: header FF FB 90 C0 (MPEG-1 Layer III, no CRC, 128 kbit/s,
  // 44.1 kHz, no padding, mono, not original), 17 bytes of side information
  // and 396 bytes of main data; 144 * 128000 / 44100 = 417 bytes a frame.
  // Nothing is borrowed from the bit reservoir (main_data_begin 0), so each
  // frame decodes on its own.
  //
  // Each granule (576 lines, long blocks) holds one non-zero spectral line:
  // line 11 of subband 0, whose centre is 11.5 / 1152 * 44100 = 440 Hz. From
  // one granule to the next a steady 440 Hz sine advances its phase by
  // 11.5 pi, so its coefficient follows + + - - ; the decoder's overlap-add
  // then gives a tone at 440 Hz. Global gain 203 puts the line at
  // 2^((203 - 210) / 4) = 0.30 of full scale.
  constexpr std::size_t kFrame = 417;
  constexpr int kFrames = 115;  // 115 * 1152 / 44100 = 3.0 s
  constexpr int kGlobalGain = 203;
  std::string out;
  out.reserve(kFrame * kFrames);
  for (int f = 0; f < kFrames; ++f) {
    std::string frame("\xFF\xFB\x90\xC0", 4);
    BitWriter side(frame);
    side.put(0, 9);  // main_data_begin
    side.put(0, 5);  // private bits
    side.put(0, 4);  // scfsi
    for (int g = 0; g < 2; ++g) {
      side.put(9, 12);  // part2_3_length: no scale factors, 5 + 4 Huffman bits
      side.put(6, 9);   // big_values: pairs up to lines 10 and 11
      side.put(kGlobalGain, 8);
      side.put(0, 4);   // scalefac_compress 0: no scale factor bits
      side.put(0, 1);   // window_switching_flag: long blocks
      side.put(1, 5);   // table_select[0]: table 1 (values 0 and 1)
      side.put(0, 5);
      side.put(0, 5);
      side.put(7, 4);   // region0_count: region 0 reaches line 36
      side.put(7, 3);   // region1_count
      side.put(0, 3);   // preflag, scalefac_scale, count1table_select
    }
    BitWriter main(frame);
    for (int g = 0; g < 2; ++g) {
      const int granule = 2 * f + g;
      const bool negative = (granule / 2) % 2 == 1;
      for (int pair = 0; pair < 5; ++pair) main.put(1, 1);  // (0, 0): "1"
      main.put(1, 3);                                       // (0, 1): "001"
      main.put(negative ? 1 : 0, 1);                        // the sign of line 11
    }
    frame.resize(kFrame, '\0');  // the rest of the frame: ancillary zero bytes
    out += frame;
  }
  return out;
}

namespace {

std::string box(const char* type, const std::string& payload) {
  const std::uint32_t size = static_cast<std::uint32_t>(8 + payload.size());
  std::string b;
  b += static_cast<char>(size >> 24);
  b += static_cast<char>(size >> 16);
  b += static_cast<char>(size >> 8);
  b += static_cast<char>(size);
  b += std::string(type, 4);
  return b + payload;
}

}  // namespace

namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
// A "full box": version 0 and 24 bits of flags ahead of the payload.
std::string full_box(const char* type, std::uint32_t flags, const std::string& payload) {
  std::string b;
  put32(b, flags & 0xFFFFFF);
  return box(type, b + payload);
}
// The identity matrix of ISO/IEC 14496-12 §8.2.2 (16.16, 2.30 fixed point).
void put_matrix(std::string& out) {
  for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) put32(out, v);
}

// Noise of the picture's frames: the same bytes every time.
std::string noise(std::size_t bytes) {
  std::string media(bytes, '\0');
  std::uint32_t x = 2463534242u;  // xorshift32
  for (char& c : media) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return media;
}

}  // namespace

std::string demo_mp4(std::size_t media_bytes) {
  // One video track of uncompressed 24-bit RGB frames ("raw " of QuickTime,
  // which players read in MP4 too): noise, like a television without a
  // signal, 25 frames a second, all in one chunk.
  constexpr std::uint32_t kWidth = 160;
  constexpr std::uint32_t kHeight = 120;
  constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 3;
  constexpr std::uint32_t kRate = 25;
  const std::uint32_t frames = static_cast<std::uint32_t>(std::max<std::size_t>(media_bytes / kFrameBytes, 1));
  const std::uint32_t movie_ms = frames * 1000 / kRate;

  const std::string ftyp = box("ftyp", std::string("isom\0\0\x02\0isomiso2mp41", 20));
  const std::string free = box("free", "Pindrel stand-in mirror");
  const std::string mdat = box("mdat", noise(std::size_t{frames} * kFrameBytes));
  const std::uint32_t first_frame = static_cast<std::uint32_t>(ftyp.size() + free.size() + 8);

  std::string mvhd;
  put32(mvhd, 0);         // creation time
  put32(mvhd, 0);         // modification time
  put32(mvhd, 1000);      // time scale: milliseconds
  put32(mvhd, movie_ms);  // duration
  put32(mvhd, 0x10000);   // rate 1.0
  put16(mvhd, 0x100);     // volume 1.0
  mvhd += std::string(10, '\0');
  put_matrix(mvhd);
  mvhd += std::string(24, '\0');
  put32(mvhd, 2);  // next track id

  std::string tkhd;
  put32(tkhd, 0);
  put32(tkhd, 0);
  put32(tkhd, 1);  // track id
  put32(tkhd, 0);
  put32(tkhd, movie_ms);
  tkhd += std::string(8 + 2 + 2 + 2 + 2, '\0');  // reserved, layer, group, volume, reserved
  put_matrix(tkhd);
  put32(tkhd, kWidth << 16);
  put32(tkhd, kHeight << 16);

  std::string mdhd;
  put32(mdhd, 0);
  put32(mdhd, 0);
  put32(mdhd, kRate);   // time scale: frames
  put32(mdhd, frames);  // duration
  put16(mdhd, 0x55C4);  // language "und"
  put16(mdhd, 0);

  std::string hdlr(4, '\0');
  hdlr += "vide";
  hdlr += std::string(12, '\0');
  hdlr += std::string("VideoHandler\0", 13);

  std::string entry(6, '\0');
  put16(entry, 1);  // data reference index
  entry += std::string(16, '\0');
  put16(entry, kWidth);
  put16(entry, kHeight);
  put32(entry, 0x480000);  // 72 dpi
  put32(entry, 0x480000);
  put32(entry, 0);
  put16(entry, 1);  // frames per sample
  entry += std::string(32, '\0');  // compressor name
  put16(entry, 24);      // depth
  put16(entry, 0xFFFF);  // no colour table
  std::string stsd;
  put32(stsd, 1);
  stsd += box("raw ", entry);

  std::string stts, stsc, stsz, stco;
  put32(stts, 1);
  put32(stts, frames);
  put32(stts, 1);
  put32(stsc, 1);
  put32(stsc, 1);
  put32(stsc, frames);
  put32(stsc, 1);
  put32(stsz, kFrameBytes);
  put32(stsz, frames);
  put32(stco, 1);
  put32(stco, first_frame);

  std::string vmhd(8, '\0');
  std::string dref;
  put32(dref, 1);
  dref += full_box("url ", 1, {});  // the media is in this file

  const std::string stbl = box("stbl", full_box("stsd", 0, stsd) + full_box("stts", 0, stts) +
                                           full_box("stsc", 0, stsc) + full_box("stsz", 0, stsz) +
                                           full_box("stco", 0, stco));
  const std::string minf = box("minf", full_box("vmhd", 1, vmhd) + box("dinf", full_box("dref", 0, dref)) + stbl);
  const std::string mdia = box("mdia", full_box("mdhd", 0, mdhd) + full_box("hdlr", 0, hdlr) + minf);
  const std::string trak = box("trak", full_box("tkhd", 3, tkhd) + mdia);
  const std::string moov = box("moov", full_box("mvhd", 0, mvhd) + trak);
  return ftyp + free + mdat + moov;
}

std::string ass_comments(const std::string& title) {
  return "[Script Info]\r\nTitle: " + title +
         "\r\nScriptType: v4.00+\r\nPlayResX: 560\r\nPlayResY: 420\r\n\r\n"
         "[V4+ Styles]\r\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
         "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
         "MarginL, MarginR, MarginV, Encoding\r\n"
         "Style: Default,SimHei,25,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,20,20,"
         "2,0\r\n\r\n[Events]\r\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
         "Dialogue: 0,0:00:01.00,0:00:05.00,Default,,0000,0000,0000,,前排！\r\n"
         "Dialogue: 0,0:00:02.50,0:00:06.50,Default,,0000,0000,0000,,烟火好美\r\n";
}

std::string xml_comments(const std::string& id) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<i>\n<chatid>" + id +
         "</chatid>\n<d p=\"1.00,1,25,16777215,1375000000,0,0,0\">前排！</d>\n"
         "<d p=\"2.50,1,25,16777215,1375000001,0,0,1\">烟火好美</d>\n</i>\n";
}

}  // namespace pindrel::standin
