/*
 * Turns PNG and JPEG bytes into RGBA bitmaps and back, through libpng's simplified API and
 * libjpeg. Signature bytes are tested first, so a decoder is started only on data that begins like
 * its own format, and the size in the header is checked before the bitmap is allocated. A fatal
 * libjpeg error must not return to the library, so the JPEG helpers set a jump point, and the
 * error callback stores its text in a shared JpegError and jumps there. The public methods turn
 * failure into an empty optional.
 */
#include "platform/graphics/ImageCodec.hpp"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

// The size test must come first: std::equal reads as many bytes as the prefix has, whatever the
// length of the data.
bool startsWith(ImageCodec::Bytes data, std::initializer_list<std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// libjpeg hands its callbacks only a pointer to `manager`, which they cast back to the whole
// struct, so `manager` must stay the first member.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// Replaces libjpeg's default, which ends the process. The text is formatted before the jump, while
// the details of the error are still at hand.
[[noreturn]] void jumpOut(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  error->manager.format_message(info, error->message);
  std::longjmp(error->jump, 1);
}
void stayQuiet(j_common_ptr) {}

// Each scan of a progressive picture is one more pass over all of its
// coefficients, so a small file with thousands of scans would keep the
// decoder busy for long.
void limitScans(j_common_ptr info) {
  // Scan numbers start at 1, so scan 100 still passes and scan 101 ends the decoding through the
  // same jump as a library error.
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= ImageCodec::maxJPEGScans) return;
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::snprintf(error->message, sizeof error->message, "more than %d scans", ImageCodec::maxJPEGScans);
  std::longjmp(error->jump, 1);
}

// Four-colour pictures come as CMYK (or YCCK, which libjpeg turns into
// CMYK). Those with an Adobe marker store the inks inverted, as the programs
// that make them write them.
void cmykToRGBA(JSAMPROW row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    JSAMPLE* pixel = row + std::size_t{x} * 4;
    unsigned remaining[4];  // the share of each ink that is not laid down
    for (int i = 0; i < 4; ++i) remaining[i] = inverted ? pixel[i] : 255u - pixel[i];
    // What is left of a colour is its own share times the share black leaves, and adding 127
    // rounds the division. With 200 and 128 remaining, (25600 + 127) / 255 gives 100.
    for (int i = 0; i < 3; ++i) pixel[i] = static_cast<JSAMPLE>((remaining[i] * remaining[3] + 127) / 255);
    pixel[3] = 255;
  }
}

void installErrorHandler(JpegError& error) {
  // Fills in the whole table of callbacks, so the two replacements have to come after it.
  jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpOut;
  error.manager.output_message = stayQuiet;
}

// The orientation tag of an Exif block ("Exif\0\0" and a TIFF header), or 1.
int exifOrientation(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t signature[] = {'E', 'x', 'i', 'f', 0, 0};
  // Six signature bytes and the eight of the TIFF header must be there before any of them is read.
  if (size < 6 + 8 || std::memcmp(data, signature, 6) != 0) return 1;
  const std::uint8_t* tiff = data + 6;
  const std::size_t length = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  // Neither reader checks bounds, so each caller first makes sure that the bytes lie within
  // `length`.
  auto read16 = [&](std::size_t at) -> unsigned {
    return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
  };
  auto read32 = [&](std::size_t at) -> std::size_t {
    return little ? read16(at) | (std::size_t{read16(at + 2)} << 16) : (std::size_t{read16(at)} << 16) | read16(at + 2);
  };
  // Offsets in the block count from the TIFF header, not from the signature, hence `tiff` and the
  // shortened `length`.
  std::size_t directory = read32(4);
  // Comparing first keeps the unsigned subtraction from wrapping when the offset points past the
  // end.
  if (directory > length || length - directory < 2) return 1;
  unsigned entries = read16(directory);
  for (unsigned i = 0; i < entries; ++i) {
    // Entries of 12 bytes follow a two-byte count: with the directory at 8, the first is at 10 and
    // the second at 22.
    std::size_t entry = directory + 2 + std::size_t{i} * 12;
    if (entry > length || length - entry < 12) return 1;
    if (read16(entry) == 0x0112) {
      // A 16-bit value sits in the first two bytes of the value field in either byte order, so
      // read16 suits both. Values outside 1 to 8 count as 1.
      unsigned value = read16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// Kept apart from decodeJPEG so that nothing with a destructor lives in the
// frame that longjmp returns to.
bool readJPEG(const std::uint8_t* data, std::size_t size, jpeg_decompress_struct& info, JpegError& error,
              ImageCodec::Decoded& out) {
  // Must precede jpeg_create_decompress, which can already report an error through `info.err`.
  installErrorHandler(error);
  info.err = &error.manager;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;
  // Returns 0 when first called; a jump from a callback comes back here with 1, and whatever the
  // decoder had allocated is released.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // Set only after the create call, which clears the struct apart from a few fields such as `err`.
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // Has to be asked for before the header is read, since libjpeg skips these markers otherwise.
  // The limit of 0xFFFF keeps a block of any legal length whole.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(error.message, sizeof error.message, "no picture in the header");
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Checked before jpeg_start_decompress, so that an oversized picture costs neither the decoder's
  // working memory nor a bitmap.
  if (!Bitmap::isAllowedSize(info.image_width, info.image_height)) {
    std::snprintf(error.message, sizeof error.message, "%u x %u pixels is more than allowed", info.image_width,
                  info.image_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  for (auto* marker = info.marker_list; marker; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1) out.exifOrientation = exifOrientation(marker->data, marker->data_length);
  // Known only once the header is read. libjpeg does not convert CMYK to RGB itself, so these
  // pictures take the detour through cmykToRGBA.
  const bool fourColour = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // CMYK has as many bytes a pixel as RGBA, so it is read into the bitmap's rows and turned there.
  info.out_color_space = fourColour ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  out.bitmap = Bitmap::make(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  while (info.output_scanline < info.output_height) {
    // Taken anew for each line, because jpeg_read_scanlines moves `output_scanline` on.
    JSAMPROW row = out.bitmap.pixel(0, static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
    if (fourColour) cmykToRGBA(row, info.output_width, info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Starts as null and 0, which makes jpeg_mem_dest allocate the buffer itself. It belongs to the
// caller of writeJPEG, as destroying the compressor does not free it.
struct JpegOutput {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool writeJPEG(const Bitmap& bitmap, int quality, jpeg_compress_struct& info, JpegError& error, JpegOutput& out) {
  installErrorHandler(error);
  info.err = &error.manager;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out.buffer, &out.size);
  info.image_width = static_cast<JDIMENSION>(bitmap.width);
  info.image_height = static_cast<JDIMENSION>(bitmap.height);
  info.input_components = 4;
  // Must be set before jpeg_set_defaults, which picks the file's colour space from it. The fourth
  // byte of each pixel is skipped.
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  // Follows the defaults, which would otherwise put their own quality back.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, though it only reads the rows here.
    auto* row = const_cast<JSAMPLE*>(bitmap.pixel(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

ImageFormat ImageCodec::detect(Bytes data) {
  if (startsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::png;
  if (startsWith(data, {0xFF, 0xD8, 0xFF})) return ImageFormat::jpeg;
  // The fourth byte is common to GIF87a and GIF89a.
  if (startsWith(data, {'G', 'I', 'F', '8'})) return ImageFormat::gif;
  return ImageFormat::unknown;
}

std::optional<std::string> ImageCodec::typeIdentifier(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return uti::png;
    case ImageFormat::jpeg: return uti::jpeg;
    case ImageFormat::gif: return uti::gif;
    case ImageFormat::unknown: break;
  }
  return std::nullopt;
}

std::optional<ImageCodec::Decoded> ImageCodec::decodePNG(Bytes data) {
  if (detect(data) != ImageFormat::png) return std::nullopt;
  png_image image;
  // libpng requires the struct to be zeroed and the version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
  if (!Bitmap::isAllowedSize(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Replaces the format found in the file, which makes libpng convert palette, grey and 16-bit
  // pictures to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  Decoded decoded{Bitmap::make(static_cast<int>(image.width), static_cast<int>(image.height))};
  // A row stride of 0 means rows packed without gaps. A successful read also frees what libpng
  // holds, so only the early exits free it by hand.
  if (!png_image_finish_read(&image, nullptr, decoded.bitmap.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return decoded;
}

std::optional<ImageCodec::Decoded> ImageCodec::decodeJPEG(Bytes data, std::string* failure) {
  if (detect(data) != ImageFormat::jpeg) {
    if (failure) *failure = "not a JPEG file";
    return std::nullopt;
  }
  jpeg_decompress_struct info;
  JpegError error;
  // Filled in by readJPEG as it goes, and dropped on failure, so a half-decoded picture does not
  // reach the caller.
  Decoded decoded;
  if (!readJPEG(data.data(), data.size(), info, error, decoded)) {
    if (failure) *failure = error.message;
    return std::nullopt;
  }
  return decoded;
}

std::optional<std::vector<std::uint8_t>> ImageCodec::encodePNG(const Bitmap& bitmap) {
  // The encoder trusts width and height, so a pixel vector of another length is refused before it
  // is read by them.
  if (bitmap.isEmpty() || bitmap.rgba.size() != bitmap.offset(0, bitmap.height)) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.width);
  image.height = static_cast<png_uint_32>(bitmap.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the size; the second call writes the bytes and sets
  // `size` to what was used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.rgba.data(), 0, nullptr)) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.rgba.data(), 0, nullptr)) return std::nullopt;
  bytes.resize(size);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> ImageCodec::encodeJPEG(const Bitmap& bitmap, double quality) {
  if (bitmap.isEmpty() || bitmap.rgba.size() != bitmap.offset(0, bitmap.height)) return std::nullopt;
  // std::clamp would let NaN through, and rounding it gives no defined number.
  if (std::isnan(quality)) quality = 0;
  // 0.756 becomes 76. Anything that rounds to 0 is raised to 1 below, so libjpeg gets 1 to 100.
  const int scaled = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  jpeg_compress_struct info;
  JpegError error;
  JpegOutput out;
  bool written = writeJPEG(bitmap, std::max(scaled, 1), info, error, out);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (written && out.buffer) bytes.emplace(out.buffer, out.buffer + out.size);
  // The buffer came from malloc inside libjpeg, so it goes back through free, once its bytes are
  // copied.
  std::free(out.buffer);
  return bytes;
}

}  // namespace ui
